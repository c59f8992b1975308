#pragma once
// A minimal Wayland compositor for the idle tests, on its own thread: it
// advertises ext_idle_notifier_v1, org_kde_kwin_idle and wl_seat globals as
// asked, records what the client binds and requests, and sends `idled` /
// `resumed` (org_kde_kwin_idle's `idle` / `resumed`) on command.

#include <wayland-server-core.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace calmora::test {

struct CompositorOptions {
    uint32_t notifier_version = 1;              // 0: no notifier global
    std::vector<uint32_t> seat_versions = {8};  // one wl_seat global per entry
    bool kde_idle = false;                      // an org_kde_kwin_idle global
};

// Which notification an event goes to: the one that honours idle
// inhibitors, or version 2's input-only one.
enum class Notification { Idle, Input };

struct SeatBinding {
    size_t seat;  // index into CompositorOptions::seat_versions
    uint32_t version;
};

class TestCompositor {
public:
    explicit TestCompositor(CompositorOptions options);
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;
    // Ends the compositor; its clients see their connection close.
    ~TestCompositor();

    // For WAYLAND_DISPLAY: an absolute socket path.
    const std::string& socket_path() const { return socket_path_; }

    // Waits until a client has asked for an idle notification (and, on
    // version 2, an input one), or for an org_kde_kwin_idle timeout.
    bool wait_for_notification();
    // org_kde_kwin_idle's timeout counts as the Idle notification.
    void send_idled(Notification which = Notification::Idle);
    void send_resumed(Notification which = Notification::Idle);

    uint32_t notifier_version_bound() const;
    std::vector<SeatBinding> seat_bindings() const;
    uint32_t notification_timeout() const;

private:
    struct SeatGlobal {
        TestCompositor* owner;
        size_t index;
        wl_interface interface;
    };

    // Runs `work` on the compositor thread and waits for it.
    void run_on_loop(std::function<void()> work);
    static int handle_commands(int fd, uint32_t mask, void* self);
    static void bind_notifier(wl_client* client, void* self, uint32_t version, uint32_t id);
    static void bind_seat(wl_client* client, void* seat, uint32_t version, uint32_t id);
    static void get_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout,
                                      wl_resource* seat);
    static void get_input_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id,
                                            uint32_t timeout, wl_resource* seat);
    void notification_made(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout,
                           Notification which);
    static void bind_kde_idle(wl_client* client, void* self, uint32_t version, uint32_t id);
    static void get_idle_timeout(wl_client* client, wl_resource* idle, uint32_t id, wl_resource* seat,
                                 uint32_t timeout);
    // Records a request for a notification of either protocol.
    void request_made(uint32_t timeout);

    std::string directory_;
    std::string socket_path_;
    struct DisplayDestroy {
        void operator()(wl_display* d) const noexcept { wl_display_destroy(d); }
    };
    std::unique_ptr<wl_display, DisplayDestroy> display_;
    wl_interface notifier_interface_{};
    std::vector<std::unique_ptr<SeatGlobal>> seats_;
    UniqueFd command_fd_;  // an eventfd
    wl_event_source* command_source_ = nullptr;
    std::deque<std::packaged_task<void()>> commands_;  // under mutex_
    bool stopping_ = false;  // compositor thread only
    wl_resource* notifications_[2] = {};  // by Notification; compositor thread only
    wl_resource* kde_timeout_ = nullptr;     // compositor thread only
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t notifier_version_bound_ = 0;
    std::vector<SeatBinding> seat_bindings_;
    uint32_t timeout_ = 0;
    uint32_t notifications_wanted_ = 1;
    uint32_t notifications_made_ = 0;
};

}  // namespace calmora::test
