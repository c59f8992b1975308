#include "shell/core_link.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/app_info.h"
#include "base/frame_channel.h"
#include "base/gobject_ptr.h"
#include "base/log.h"
#include "base/enum_named.h"
#include "base/main_thread.h"
#include "link/messages.h"
#include "shell/display_choice.h"
#include "shell/display_loss.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"

namespace calmora {

namespace {

using Json = nlohmann::json;

class CoreLink {
public:
    CoreLink(UniqueFd socket, bool automation, GMainLoop* loop);
    ~CoreLink();
    CoreLink(const CoreLink&) = delete;
    CoreLink& operator=(const CoreLink&) = delete;

    void send(WindowsSay type, Json fields) { channel_.send(frame_of(type, std::move(fields))); }

private:
    void on_frame(const std::string& frame);
    void start(const Json& message);
    std::function<void()> ended_by_release();
    void command(CoreSays type, const Json& message);
    void open(const std::string& label, bool shown, const std::string& reason);
    void pass_on(std::string_view label, std::string_view uri, std::string_view message, Respond respond);
    void choose_path(uint64_t request, std::string suggested);
    void answer(const Json& message);
    void watch(const std::string& label);
    void tell(GtkWindow* window, const std::string& label);

    FrameChannel channel_;
    bool automation_;
    GMainLoop* loop_;
    WindowPlaces places_;
    std::unique_ptr<ProgramWindows> windows_;
    std::map<uint64_t, Respond> waiting_;  // page calls the core has not answered yet
    uint64_t next_call_ = 0;
};

CoreLink* the_link = nullptr;  // where this process's log lines go

// The core keeps the one log; a line logged off the main thread goes there too.
void log_to_core(std::string_view message) {
    run_on_main([line = std::string(message)] {
        if (the_link) the_link->send(WindowsSay::Log, {{"line", line}});
    });
}

CoreLink::CoreLink(UniqueFd socket, bool automation, GMainLoop* loop)
    : channel_(
          std::move(socket), [this](std::string frame) { on_frame(frame); },
          [this](const std::string& why) {
              divert_log(nullptr);
              logf("window process: the core has gone ({}) — ending", why);
              g_main_loop_quit(loop_);
          }),
      automation_(automation),
      loop_(loop) {
    the_link = this;
    divert_log(log_to_core);
}

CoreLink::~CoreLink() {
    divert_log(nullptr);
    the_link = nullptr;
}

void CoreLink::on_frame(const std::string& frame) {
    auto message = read_from_core(frame);
    if (!message) {
        logf("window process: refused a message from the core ({})", message.error());
        return;
    }
    const bool needs_windows = message->type != CoreSays::Start && message->type != CoreSays::Ping;
    if (needs_windows && !windows_) {
        logf("window process: a '{}' before the start — ignored", name_of(message->type));
        return;
    }
    command(message->type, message->fields);
}

void CoreLink::start(const Json& message) {
    if (windows_) return;
    for (const auto& [label, value] : message.at("places").items()) {
        if (const auto place = place_from_json(value)) places_[label] = *place;
    }
    windows_ = std::make_unique<ProgramWindows>(
        [this](std::string_view label, std::string_view uri, std::string_view text, Respond respond) {
            pass_on(label, uri, text, std::move(respond));
        },
        message.at("website").get<std::string>(), automation_,
        std::chrono::seconds(message.at("release_after").get<uint64_t>()), ended_by_release());
}

// Once its views are released nothing is left for this process to do;
// under a WebDriver session, which lives in this process, it stays.
std::function<void()> CoreLink::ended_by_release() {
    if (automation_) return {};
    return [this] { g_main_loop_quit(loop_); };
}

void CoreLink::command(CoreSays type, const Json& message) {
    const auto text = [&](const char* key) { return message.at(key).get<std::string>(); };
    const auto flag = [&] { return message.at("enabled").get<bool>(); };
    switch (type) {
        case CoreSays::Start: start(message); break;
        case CoreSays::Ping: send(WindowsSay::Pong, {{"seq", message.at("seq")}}); break;
        case CoreSays::Show: open(text("label"), true, text("reason")); break;
        case CoreSays::Load: open(text("label"), false, ""); break;
        case CoreSays::Act:
            if (const auto action = enum_named<WindowAction>(kWindowActionNames, text("action")))
                windows_->act_on_window(text("label"), *action);
            else
                logf("window process: refused an unknown window action ({})", text("action"));
            break;
        case CoreSays::ResizeDrag:
            if (const auto edge = enum_named<ResizeEdge>(kResizeEdgeNames, text("edge")))
                windows_->start_resize_drag(text("label"), *edge);
            else
                logf("window process: refused an unknown edge ({})", text("edge"));
            break;
        case CoreSays::WidgetView: windows_->set_widget_view(flag()); break;
        case CoreSays::AlwaysOnTop: windows_->set_always_on_top(flag()); break;
        case CoreSays::HistoryView: windows_->set_history_view(flag()); break;
        case CoreSays::ChoosePath: choose_path(message.at("request").get<uint64_t>(), text("suggested")); break;
        case CoreSays::Event: windows_->emit(text("name"), text("payload"), text("key")); break;
        case CoreSays::Answer: answer(message); break;
    }
}

// An answer to no call waiting (answered twice, or never asked) is dropped
// with a line; so is one of a kind this process does not know.
void CoreLink::answer(const Json& message) {
    const auto waiting = waiting_.extract(message.at("call").get<uint64_t>());
    const auto reply = reply_from_json(message);
    if (!waiting || !reply) {
        emit_log("window process: refused an answer to no call waiting");
        return;
    }
    waiting.mapped()(*reply);
}

// The main window comes back where an earlier window process left it, its
// page as a resume; made for the first time, it starts its page afresh.
void CoreLink::open(const std::string& label, bool shown, const std::string& reason) {
    if (label == "main" && !windows_->find("main")) {
        const auto place = places_.find(label);
        if (place == places_.end()) {
            windows_->open_main(!shown);
            watch(label);
            return;
        }
        windows_->open_main_at(place->second);
    }
    if (shown) windows_->show(label, reason);
    watch(label);
}

void CoreLink::pass_on(std::string_view label, std::string_view uri, std::string_view message, Respond respond) {
    const uint64_t call = ++next_call_;
    waiting_.emplace(call, std::move(respond));
    send(WindowsSay::Call, {{"call", call}, {"label", label}, {"uri", uri}, {"message", message}});
}

// The save dialog waits for the person on its own turn of the main loop,
// where the channel stays free: the core's questions meanwhile get answers.
void CoreLink::choose_path(uint64_t request, std::string suggested) {
    run_later([this, request, suggested = std::move(suggested)] {
        const auto path = windows_->choose_export_path(suggested);
        send(WindowsSay::Chosen, {{"request", request}, {"path", path ? Json(path->string()) : Json(nullptr)}});
    });
}

constexpr const char* kTold = "calmora-told";

// Each window, once made, tells the core when it is shown or hidden and when it goes.
void CoreLink::watch(const std::string& label) {
    GtkWindow* window = windows_->find(label);
    if (!window || g_object_get_data(G_OBJECT(window), kTold)) return;
    g_object_set_data_full(G_OBJECT(window), kTold, g_strdup(label.c_str()), g_free);
    const auto told = +[](GtkWidget* widget, gpointer link) {
        static_cast<CoreLink*>(link)->tell(GTK_WINDOW(widget),
                                           static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTold)));
    };
    g_signal_connect(window, "map", G_CALLBACK(told), this);
    g_signal_connect(window, "unmap", G_CALLBACK(told), this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer link) {
                         static_cast<CoreLink*>(link)->send(
                             WindowsSay::Gone,
                             {{"label", static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTold))}});
                     }),
                     this);
    tell(window, label);
}

void CoreLink::tell(GtkWindow* window, const std::string& label) {
    send(WindowsSay::Window,
         {{"label", label},
          {"shown", static_cast<bool>(gtk_widget_get_mapped(GTK_WIDGET(window)))},
          {"place", place_json(place_of(window))}});
}

}  // namespace

int run_window_process(UniqueFd channel, bool automation) {
    // The desktop matches windows to the launcher "com.calmora.app.desktop"
    // by this name (and the class: WM_CLASS on X11).
    g_set_prgname(std::string(kAppId).c_str());
    const DisplayChoice display = choose_display(look_at_display());
    if (display.force_x11) gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        emit_log("window process: no display to open windows on — ending");
        return 1;
    }
    gdk_set_program_class(std::string(kAppId).c_str());
    gtk_window_set_default_icon_name(std::string(kAppId).c_str());
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    // Nothing is kept here: with the display gone this process just ends, and the core lives on.
    watch_display_loss(+[](void*) { _exit(1); }, nullptr);
    {
        CoreLink link(std::move(channel), automation, loop);
        emit_log(display.line);
        g_main_loop_run(loop);
    }
    return 0;
}

}  // namespace calmora
