#pragma once
// The core's side of the windows. It starts the window process when a
// window is needed, commands its windows, answers its pages' calls (each
// checked against the grants here, whatever the process claims), and keeps
// where each window was and how it looked while no window process runs, to
// hand to the next one. A process that ends, stops answering or says what
// it may not costs only its windows: the next window needed starts a new
// one, and a window asked of it is asked of a new one after a while that
// grows with each process that ends before a window shows. Main context of
// the thread that made it, except where said.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/desktop.h"
#include "link/messages.h"
#include "core/window_process.h"
#include "link/call_reply.h"

namespace calmora {

class WindowLink : public Desktop {
public:
    // Answers a page's call, at once or later, exactly once.
    using Route =
        std::function<void(std::string_view label, std::string_view uri, std::string_view message, Respond respond)>;

    struct Options {
        std::vector<std::string> argv;  // the window process
        std::string website;            // the one foreign origin its pages may frame
        // How long every window must have been hidden before the process ends.
        std::chrono::seconds release_after = std::chrono::seconds(60);
        // A process that leaves a question unanswered this long is ended.
        std::chrono::milliseconds answer_within = std::chrono::seconds(10);
        // The wait before asking a new process for windows an ended one did
        // not show, doubled for each such process since a window last showed.
        std::chrono::milliseconds retry_after = std::chrono::seconds(1);
        std::chrono::milliseconds retry_at_most = std::chrono::minutes(1);
        // Told each time the process says a window not shown before is now shown.
        std::function<void(std::string_view label)> on_shown = nullptr;
    };

    // The wait before the retry that follows `retries` earlier ones.
    static std::chrono::milliseconds retry_delay(const Options& options, unsigned retries);

    WindowLink(Options options, Route route, std::function<void()> quit);
    ~WindowLink() override;
    WindowLink(const WindowLink&) = delete;
    WindowLink& operator=(const WindowLink&) = delete;

    // Opens the window labelled `label`, starting the window process if
    // needed; `reason` goes to the log. False when no process can start.
    bool show(std::string_view label, std::string_view reason);
    // Makes the window labelled `label` with its page, hidden: the main
    // page's start-up work runs though nobody sees it.
    bool load(std::string_view label);
    // The pages' event delivery, when there are pages.
    void emit(std::string_view event, const std::string& payload_json, std::string_view key);
    // Shows the window labelled `label`, then tells its page `event`: at
    // once when it is shown already, else once it is, when its page listens.
    bool show_then_emit(std::string_view label, std::string_view reason, std::string_view event);
    // Ends the window process, for the program's end.
    void close();

    // Any thread.
    bool exists(std::string_view label) const;
    bool shown(std::string_view label) const;
    bool running() const { return running_.load(); }

    void set_widget_view(bool enabled) override;
    void set_always_on_top(bool enabled) override;
    void quit_app() override { quit_(); }
    bool act_on_window(std::string_view window, WindowAction action) override;
    bool start_resize_drag(std::string_view window, ResizeEdge edge) override;
    std::expected<void, std::string> open_url(const std::string& url) override;
    void set_history_view(bool enabled) override;
    void choose_export_path(const std::string& suggested, Chosen chosen) override;

private:
    bool start();
    void send(CoreSays type, nlohmann::json fields);
    void on_frame(const std::string& frame);
    void on_window(const nlohmann::json& message);
    void on_chosen(const nlohmann::json& message);
    void on_ended(const std::string& how);
    void refuse(const std::string& why);
    void end_process();
    template <typename... Args>
    void note(std::string_view templ, const Args&... args);
    void answer(const nlohmann::json& call);
    void set_exists(const std::string& label, bool exists, bool shown);
    struct Asked {
        CoreSays type;  // Show or Load
        nlohmann::json fields;
    };
    bool ask_for(std::string_view label, Asked asked);
    static int on_ping(void* self);
    static int on_retry(void* self);

    Options options_;
    Route route_;
    std::function<void()> quit_;
    std::unique_ptr<WindowProcess> process_;
    uint64_t generation_ = 0;  // one more for each process started
    WindowPlaces places_;
    // What was asked of windows the process has not said it made or showed
    // yet: asked again of the next process should this one end first.
    std::map<std::string, Asked, std::less<>> asked_;
    bool start_failed_ = false;  // the last start failed: said once until one succeeds
    unsigned refused_ = 0;  // messages of this process's refused so far
    bool ending_ = false;   // this process is being ended: nothing it says counts
    // Processes that ended before showing what was asked, since a window
    // last showed; from the second on, their comings and goings go unlogged.
    unsigned retries_ = 0;
    unsigned retry_source_ = 0;
    std::atomic<bool> running_ = false;
    mutable std::mutex exists_mutex_;
    std::set<std::string, std::less<>> exists_, shown_;
    // Events for windows not shown yet, by label.
    std::map<std::string, std::string, std::less<>> emit_when_shown_;
    // The question the process has not answered yet, if any.
    uint64_t ping_sent_ = 0, pong_seen_ = 0;
    int64_t ping_sent_at_ = 0;
    unsigned ping_source_ = 0;
    // Save dialogs open in the window process, by request.
    std::map<uint64_t, Chosen> choosing_;
    uint64_t next_request_ = 0;
    // Lets calls answered later know whether the link is still there.
    std::shared_ptr<WindowLink*> self_ = std::make_shared<WindowLink*>(this);
};

}  // namespace calmora
