/*
 * Runs the core's side of the talk with a separate window process: starts it when a window is
 * needed, sends it JSON commands and acts on the frames that come back. on_frame lets read_message
 * check a frame, then turns it into window state, a page call to answer, a dialog's answer or a
 * sign of life. What is wanted (asked_) and where windows were (places_) outlive a process, so
 * that the next one can be told; exists_ and shown_ describe the running one and are cleared with
 * it. generation_ changes at each start and close, which is how work begun for one process notices
 * that it has gone.
 */
#include "bridge/window_link.h"

#include <gio/gio.h>

#include <algorithm>

#include "base/log.h"
#include "base/main_thread.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

using Json = nlohmann::json;

}  // namespace

WindowLink::WindowLink(Options options, Route route, std::function<void()> quit)
    : options_(std::move(options)), route_(std::move(route)), quit_(std::move(quit)) {}

WindowLink::~WindowLink() { close(); }

// Both the destructor and on_ended come here; a second call finds no process and returns. places_
// and asked_ are left alone, since the next process needs them.
void WindowLink::close() {
    if (ping_source_) g_source_remove(std::exchange(ping_source_, 0));
    if (!process_) return;
    process_.reset();
    // Answers still waiting in answer_later compare this number with the one they began under, and
    // are dropped when it has moved.
    ++generation_;
    running_ = false;
    std::lock_guard lock(exists_mutex_);
    exists_.clear();
    shown_.clear();
}

// Returns true at once while a process runs, so ask_for can call it ahead of every command.
bool WindowLink::start() {
    if (process_) return true;
    auto process = WindowProcess::start(
        options_.argv, {.on_frame = [this](std::string frame) { on_frame(frame); },
                        .on_ended = [this](const std::string& how) { on_ended(how); }});
    if (!process) {
        logf("window process: could not start ({}) — no window can open", escape_outside_text(process.error()));
        return false;
    }
    process_ = std::move(*process);
    // Until one frame has passed the check, the end of this process counts as a failed start.
    // on_ended then does not ask again, as it would otherwise start one failing process after
    // another.
    heard_from_ = false;
    ++generation_;
    running_ = true;
    emit_log("window process: started");
    Json places = Json::object();
    for (const auto& [label, place] : places_) places[label] = place_json(place);
    // Sent before any other command, so that the process knows the windows' last places when it is
    // asked to load or show one.
    send({{"type", "start"},
          {"places", places},
          {"website", options_.website},
          {"release_after", options_.release_after.count()}});
    // Equal numbers mean that no ping is open, so the first tick sends ping 1.
    ping_sent_ = pong_seen_ = 0;
    // Half the time allowed, and at least 1 ms, as an interval of 0 would keep the main loop busy.
    // With 5000 ms allowed the ticks come 2500 ms apart, and a ping is found overdue about two
    // ticks after it was sent.
    const auto interval = std::max<int64_t>(options_.answer_within.count() / 2, 1);
    ping_source_ = g_timeout_add(static_cast<guint>(interval), on_ping, this);
    return true;
}

// Asks the process whether it still answers; one that has left the last
// question unanswered for the whole time allowed is ended, and the next
// window needed starts a new one.
int WindowLink::on_ping(void* data) {
    auto& link = *static_cast<WindowLink*>(data);
    const int64_t now = g_get_monotonic_time();
    if (link.pong_seen_ != link.ping_sent_) {
        // The monotonic clock counts microseconds and answer_within milliseconds, hence the
        // factor.
        if (now - link.ping_sent_at_ < link.options_.answer_within.count() * 1000) return G_SOURCE_CONTINUE;
        logf("window process: no answer for {} ms — ending it", link.options_.answer_within.count());
        // close() removes this source before it resets process_, so the pointer is set whenever a
        // tick comes.
        link.process_->force_exit();
        return G_SOURCE_CONTINUE;  // its end removes this source
    }
    link.ping_sent_at_ = now;
    link.send({{"type", "ping"}, {"seq", ++link.ping_sent_}});
    return G_SOURCE_CONTINUE;
}

// Without a process the message is dropped, not queued. What must survive goes through asked_,
// places_ or emit_when_shown_ instead.
void WindowLink::send(const Json& message) {
    if (process_) process_->send(message.dump());
}

bool WindowLink::show(std::string_view label, std::string_view reason) {
    return ask_for(label, {{"type", "show"}, {"label", label}, {"reason", reason}});
}

bool WindowLink::load(std::string_view label) { return ask_for(label, {{"type", "load"}, {"label", label}}); }

// Keeps the latest command for a label until on_frame sees it met, so that on_ended can repeat it
// to a new process. A show after a load replaces the load.
bool WindowLink::ask_for(std::string_view label, const Json& command) {
    if (!start()) return false;
    asked_.insert_or_assign(std::string(label), command);
    send(command);
    return true;
}

void WindowLink::emit(std::string_view event, const std::string& payload_json, std::string_view key) {
    send({{"type", "event"}, {"name", event}, {"payload", payload_json}, {"key", key}});
}

bool WindowLink::show_then_emit(std::string_view label, std::string_view reason, std::string_view event) {
    if (shown(label)) {
        emit(event, "null", "");
        return true;
    }
    // One event waits for each label and a newer one replaces it. It is stored before the show is
    // sent, and set_exists sends it once the window reports itself shown.
    emit_when_shown_.insert_or_assign(std::string(label), std::string(event));
    return show(label, reason);
}

bool WindowLink::exists(std::string_view label) const {
    std::lock_guard lock(exists_mutex_);
    return exists_.contains(label);
}

bool WindowLink::shown(std::string_view label) const {
    std::lock_guard lock(exists_mutex_);
    return shown_.contains(label);
}

void WindowLink::set_exists(const std::string& label, bool exists, bool shown) {
    {
        // The lock covers the two sets and ends before the emit below, so no message is sent while
        // the mutex is held.
        std::lock_guard lock(exists_mutex_);
        if (exists)
            exists_.insert(label);
        else
            exists_.erase(label);
        if (shown)
            shown_.insert(label);
        else
            shown_.erase(label);
    }
    if (!shown) return;
    // extract takes the entry out, so a later report of the same window does not send the event
    // again.
    if (const auto waiting = emit_when_shown_.extract(label)) emit(waiting.mapped(), "null", "");
}

void WindowLink::on_frame(const std::string& frame) {
    auto message = read_message(frame, Sender::Windows);
    if (!message) {
        logf("window process: refused a message ({})", escape_outside_text(message.error()));
        return;
    }
    heard_from_ = true;
    const auto& type = message->at("type").get_ref<const std::string&>();
    if (type == "call") {
        answer_later(*message);
    } else if (type == "window") {
        const auto& label = message->at("label").get_ref<const std::string&>();
        // A place that fails its checks leaves the last good one standing; the window's state is
        // still taken from the message.
        if (const auto place = place_from_json(message->at("place"))) places_[label] = *place;
        set_exists(label, true, message->at("shown").get<bool>());
        const auto asked = asked_.find(label);
        // A load is met as soon as the window exists, a show only when it is shown. A report of a
        // hidden window therefore leaves a show waiting.
        if (asked != asked_.end() && (asked->second["type"] == "load" || message->at("shown").get<bool>()))
            asked_.erase(asked);
    } else if (type == "gone") {
        set_exists(message->at("label").get<std::string>(), false, false);
    } else if (type == "chosen") {
        // Only the newest request counts, or a late answer to an earlier dialog would be taken for
        // this one's.
        if (message->at("request").get<uint64_t>() != next_request_) return;
        const auto& path = message->at("path");
        // The outer optional says that an answer came, the inner one whether it holds a path. A
        // null path thus ends the wait in choose_export_path without a file.
        chosen_ = path.is_string() ? std::optional(path.get<std::string>()) : std::nullopt;
    } else if (type == "log") {
        emit_log(escape_outside_text(message->at("line").get_ref<const std::string&>(), kMaxPathBytes));
    } else if (type == "pong") {
        // The number can only rise, and no further than the last ping sent: with ping 3 out, a
        // pong of 9 counts as 3, and a pong of 2 after that changes nothing.
        pong_seen_ = std::max(pong_seen_, std::min(message->at("seq").get<uint64_t>(), ping_sent_));
    }
}

// Each call is answered on its own turn of the main loop: the export's save
// dialog waits there for the window process's answer, which must be free to
// arrive meanwhile.
void WindowLink::answer_later(const Json& call) {
    // The link may be destroyed before the turn comes, so the turn holds a weak pointer and looks
    // first.
    run_later([link = std::weak_ptr(self_), call, generation = generation_] {
        const auto alive = link.lock();
        if (!alive) return;
        WindowLink& self = **alive;
        const auto reply = self.route_(call.at("label").get<std::string>(), call.at("uri").get<std::string>(),
                                       call.at("message").get<std::string>());
        // Checked after the route, not before it, because a route that waits for the save dialog
        // runs the main loop, and the process can end meanwhile.
        if (self.generation_ != generation) return;  // asked by a process that has gone
        Json answer = reply_json(reply);
        answer["type"] = "answer";
        answer["call"] = call.at("call");
        self.send(answer);
    });
}

void WindowLink::on_ended(const std::string& how) {
    if (how == "exited with status 0")
        emit_log("window process: ended — every window had been hidden");
    else
        logf("window process: {} — the timer goes on; the next window needed starts a new one", how);
    // Read before ask_for, whose start() clears the flag.
    const bool ask_again = heard_from_;
    close();
    // Taken out as a whole, because ask_for writes to asked_ while the loop below goes through the
    // old entries.
    auto asked = std::exchange(asked_, {});
    if (!ask_again) {
        emit_when_shown_.clear();  // no window comes to hear them
        return;
    }
    for (const auto& [label, command] : asked) ask_for(label, command);
}

void WindowLink::set_widget_view(bool enabled) { send({{"type", "widget_view"}, {"enabled", enabled}}); }

void WindowLink::set_always_on_top(bool enabled) { send({{"type", "always_on_top"}, {"enabled", enabled}}); }

void WindowLink::set_history_view(bool enabled) { send({{"type", "history_view"}, {"enabled", enabled}}); }

bool WindowLink::act_on_window(std::string_view window, WindowAction action) {
    if (!exists(window)) return false;
    // The action's value is the index into the table of names, so the two must keep the same
    // order; the edges below work the same way.
    send({{"type", "act"}, {"label", window}, {"action", kWindowActionNames[static_cast<size_t>(action)]}});
    return true;
}

bool WindowLink::start_resize_drag(std::string_view window, ResizeEdge edge) {
    if (!exists(window)) return false;
    send({{"type", "resize_drag"}, {"label", window}, {"edge", kResizeEdgeNames[static_cast<size_t>(edge)]}});
    return true;
}

std::expected<void, std::string> WindowLink::open_url(const std::string& url) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::unexpected(error->message);
    return {};
}

// The save dialog is the window process's; this waits for its answer, as a
// toolkit's modal dialog would, and gives up when the process ends.
std::optional<std::filesystem::path> WindowLink::choose_export_path(const std::string& suggested) {
    const uint64_t generation = generation_;
    chosen_.reset();
    send({{"type", "choose_path"}, {"request", ++next_request_}, {"suggested", suggested}});
    while (!chosen_ && process_ && generation_ == generation) g_main_context_iteration(nullptr, TRUE);
    if (!chosen_ || !*chosen_) return std::nullopt;
    return std::filesystem::path(**chosen_);
}

}  // namespace calmora
