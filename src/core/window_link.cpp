#include "core/window_link.h"

#include <gio/gio.h>

#include <algorithm>

#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

using Json = nlohmann::json;

// A process that sends this many messages the core must refuse is broken.
constexpr unsigned kRefusalsTolerated = 3;

}  // namespace

std::chrono::milliseconds WindowLink::retry_delay(const Options& options, unsigned retries) {
    auto delay = options.retry_after;
    for (unsigned i = 0; i < retries && delay < options.retry_at_most; ++i) delay *= 2;
    return std::min(delay, options.retry_at_most);
}

// A line about the process of the moment. Of processes that keep ending
// before a window shows, the first and the first tried again are logged as
// any, and the line between says what follows; the rest go unlogged.
template <typename... Args>
void WindowLink::note(std::string_view templ, const Args&... args) {
    if (retries_ < 2) logf(templ, args...);
}

WindowLink::WindowLink(Options options, Route route, std::function<void()> quit)
    : options_(std::move(options)), route_(std::move(route)), quit_(std::move(quit)) {}

WindowLink::~WindowLink() { close(); }

void WindowLink::close() {
    if (ping_source_) g_source_remove(std::exchange(ping_source_, 0));
    if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
    choosing_.clear();  // the program is ending, or the process went: no dialog answers
    if (!process_) return;
    process_.reset();
    ++generation_;
    running_ = false;
    std::lock_guard lock(exists_mutex_);
    exists_.clear();
    shown_.clear();
}

bool WindowLink::start() {
    if (process_) return true;
    auto process = WindowProcess::start(
        options_.argv, {.on_frame = [this](std::string frame) { on_frame(frame); },
                        .on_ended = [this](const std::string& how) { on_ended(how); },
                        .on_refused =
                            [this](const std::string& why) {
                                if (ending_) return;
                                note("window process: {} — ending it", why);
                                end_process();
                            }});
    if (!process) {
        if (!std::exchange(start_failed_, true)) {
            logf("window process: could not start ({}) — no window can open", escape_outside_text(process.error()));
        }
        return false;
    }
    start_failed_ = false;
    process_ = std::move(*process);
    refused_ = 0;
    ending_ = false;
    ++generation_;
    running_ = true;
    note("window process: started");
    Json places = Json::object();
    for (const auto& [label, place] : places_) places[label] = place_json(place);
    send(CoreSays::Start,
         {{"places", places}, {"website", options_.website}, {"release_after", options_.release_after.count()}});
    ping_sent_ = pong_seen_ = 0;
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
    if (link.ending_) return G_SOURCE_CONTINUE;
    if (link.pong_seen_ != link.ping_sent_) {
        if (now - link.ping_sent_at_ < link.options_.answer_within.count() * 1000) return G_SOURCE_CONTINUE;
        link.note("window process: no answer for {} ms — ending it", link.options_.answer_within.count());
        link.end_process();
        return G_SOURCE_CONTINUE;  // its end removes this source
    }
    link.ping_sent_at_ = now;
    link.send(CoreSays::Ping, {{"seq", ++link.ping_sent_}});
    return G_SOURCE_CONTINUE;
}

void WindowLink::send(CoreSays type, Json fields) {
    if (!process_) return;
    const auto frame = frame_of(type, std::move(fields));
    if (frame.size() > FrameChannel::kMaxFrame) {
        logf("window process: a '{}' message of {} bytes is over the limit of {} — not sent", name_of(type),
             frame.size(), FrameChannel::kMaxFrame);
        return;
    }
    process_->send(frame);
}

// Nothing it says counts from here on; its end comes through on_ended.
void WindowLink::end_process() {
    ending_ = true;
    process_->force_exit();
}

bool WindowLink::show(std::string_view label, std::string_view reason) {
    return ask_for(label, {CoreSays::Show, {{"label", label}, {"reason", reason}}});
}

bool WindowLink::load(std::string_view label) { return ask_for(label, {CoreSays::Load, {{"label", label}}}); }

bool WindowLink::ask_for(std::string_view label, Asked asked) {
    if (retry_source_) {  // asked of the next process, when its time comes
        asked_.insert_or_assign(std::string(label), std::move(asked));
        return true;
    }
    if (!start()) return false;
    send(asked.type, asked.fields);
    asked_.insert_or_assign(std::string(label), std::move(asked));
    return true;
}

void WindowLink::emit(std::string_view event, const std::string& payload_json, std::string_view key) {
    send(CoreSays::Event, {{"name", event}, {"payload", payload_json}, {"key", key}});
}

bool WindowLink::show_then_emit(std::string_view label, std::string_view reason, std::string_view event) {
    if (shown(label)) {
        emit(event, "null", "");
        return true;
    }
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
    bool newly_shown = false;
    {
        std::lock_guard lock(exists_mutex_);
        if (exists)
            exists_.insert(label);
        else
            exists_.erase(label);
        if (shown)
            newly_shown = shown_.insert(label).second;
        else
            shown_.erase(label);
    }
    if (!shown) return;
    if (newly_shown && options_.on_shown) options_.on_shown(label);
    if (const auto waiting = emit_when_shown_.extract(label)) emit(waiting.mapped(), "null", "");
}

void WindowLink::on_frame(const std::string& frame) {
    if (ending_) return;
    auto message = read_from_windows(frame);
    if (!message) {
        refuse(escape_outside_text(message.error()));
        return;
    }
    const Json& fields = message->fields;
    switch (message->type) {
        case WindowsSay::Call: answer(fields); break;
        case WindowsSay::Window: on_window(fields); break;
        case WindowsSay::Gone: set_exists(fields.at("label").get<std::string>(), false, false); break;
        case WindowsSay::Chosen: on_chosen(fields); break;
        case WindowsSay::Log:
            emit_log(escape_outside_text(fields.at("line").get_ref<const std::string&>(), kMaxPathBytes));
            break;
        case WindowsSay::Pong:
            pong_seen_ = std::max(pong_seen_, std::min(fields.at("seq").get<uint64_t>(), ping_sent_));
            break;
    }
}

// A process that keeps saying what the core must refuse is broken, and
// ended before its messages cost more than a few lines.
void WindowLink::refuse(const std::string& why) {
    if (++refused_ < kRefusalsTolerated) {
        note("window process: refused a message ({})", why);
        return;
    }
    note("window process: refused {} messages, the last ({}) — ending it", refused_, why);
    end_process();
}

void WindowLink::on_window(const Json& message) {
    const auto& label = message.at("label").get_ref<const std::string&>();
    const bool shown = message.at("shown").get<bool>();
    if (const auto place = place_from_json(message.at("place"))) places_[label] = *place;
    set_exists(label, true, shown);
    const auto asked = asked_.find(label);
    const bool done = asked != asked_.end() && (asked->second.type == CoreSays::Load || shown);
    if (done) asked_.erase(asked);
    if (done || shown) retries_ = 0;  // a process that works: the next to fail is retried soon
}

void WindowLink::on_chosen(const Json& message) {
    const auto waiting = choosing_.extract(message.at("request").get<uint64_t>());
    if (!waiting) return;  // not asked, or asked of a process that has gone
    const auto& path = message.at("path");
    waiting.mapped()(path.is_string() ? std::optional(std::filesystem::path(path.get<std::string>())) : std::nullopt);
}

// Each call is answered when the core has the answer, which for a save
// dialog is once the person has chosen; an answer for a process that has
// gone meanwhile goes nowhere.
void WindowLink::answer(const Json& call) {
    Respond respond = [link = std::weak_ptr(self_), id = call.at("call"), generation = generation_](
                          const CallReply& reply) {
        const auto alive = link.lock();
        if (!alive || (*alive)->generation_ != generation) return;
        Json fields = reply_json(reply);
        fields["call"] = id;
        (*alive)->send(CoreSays::Answer, std::move(fields));
    };
    route_(call.at("label").get_ref<const std::string&>(), call.at("uri").get_ref<const std::string&>(),
           call.at("message").get_ref<const std::string&>(), std::move(respond));
}

void WindowLink::on_ended(const std::string& how) {
    if (how == "exited with status 0")
        note("window process: ended — every window had been hidden");
    else
        note("window process: {} — the timer goes on; the next window needed starts a new one", how);
    auto choosing = std::exchange(choosing_, {});
    close();
    // A save dialog that went with the process chose nothing.
    for (auto& [request, chosen] : choosing) chosen(std::nullopt);
    if (asked_.empty()) return;
    // What it did not show is asked of a new process, after a while: one
    // that fails at once must not be started again and again.
    const auto delay = retry_delay(options_, retries_);
    if (!retries_)
        logf("window process: ended before showing every window asked of it — trying again in {} ms, then less and "
             "less often until a window shows",
             delay.count());
    ++retries_;
    retry_source_ = g_timeout_add(static_cast<guint>(delay.count()), on_retry, this);
}

int WindowLink::on_retry(void* data) {
    auto& link = *static_cast<WindowLink*>(data);
    link.retry_source_ = 0;
    for (auto& [label, command] : std::exchange(link.asked_, {})) link.ask_for(label, std::move(command));
    return G_SOURCE_REMOVE;
}

void WindowLink::set_widget_view(bool enabled) { send(CoreSays::WidgetView, {{"enabled", enabled}}); }

void WindowLink::set_always_on_top(bool enabled) { send(CoreSays::AlwaysOnTop, {{"enabled", enabled}}); }

void WindowLink::set_history_view(bool enabled) { send(CoreSays::HistoryView, {{"enabled", enabled}}); }

bool WindowLink::act_on_window(std::string_view window, WindowAction action) {
    if (!exists(window)) return false;
    send(CoreSays::Act, {{"label", window}, {"action", kWindowActionNames[static_cast<size_t>(action)]}});
    return true;
}

bool WindowLink::start_resize_drag(std::string_view window, ResizeEdge edge) {
    if (!exists(window)) return false;
    send(CoreSays::ResizeDrag, {{"label", window}, {"edge", kResizeEdgeNames[static_cast<size_t>(edge)]}});
    return true;
}

std::expected<void, std::string> WindowLink::open_url(const std::string& url) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::unexpected(error->message);
    return {};
}

// The save dialog is the window process's; its answer comes as a message
// of its own, and nothing here waits for it.
void WindowLink::choose_export_path(const std::string& suggested, Chosen chosen) {
    if (!process_) {
        chosen(std::nullopt);
        return;
    }
    choosing_.emplace(++next_request_, std::move(chosen));
    send(CoreSays::ChoosePath, {{"request", next_request_}, {"suggested", suggested}});
}

}  // namespace calmora
