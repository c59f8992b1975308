/*
 * Runs a Wayland display on a thread of its own and lets a test steer it from outside. Once the
 * thread has started, work on protocol objects reaches it as queued tasks, with an eventfd to wake
 * the event loop. Binds and requests from clients arrive as callbacks on that same thread, which
 * note versions, seats and timeouts under mutex_ for the test to read. A test first waits until
 * the client has made its requests, then sends events, because an event for a notification that
 * does not exist is dropped without a word.
 */
#include "idle/test_compositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ext-idle-notify-v1-server-protocol.h"
#include "idle/idle_notifier_v2.h"
#include "kde-idle-server-protocol.h"

namespace calmora::test {

namespace {

// Limits both the wait for a client's requests and the wait for a queued task, so a stuck peer
// fails a test instead of blocking it for good.
constexpr auto kPeerTimeout = std::chrono::seconds(10);

// Debian's protocol files stop below the versions some tests advertise; a
// copy of an interface with its version raised lets a global offer more.
wl_interface with_version(const wl_interface& interface, uint32_t version) {
    // The copy is shallow: name and message tables are still those of the original. The version is
    // only ever raised, because wl_global_create refuses a global above its interface's version;
    // offering 5 of an interface at 9 leaves the copy at 9.
    wl_interface copy = interface;
    copy.version = std::max(interface.version, static_cast<int>(version));
    return copy;
}

// Returns a descriptor that the caller hands on to the display, which then owns it.
int listening_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        throw std::runtime_error("cannot listen on " + path);
    }
    return fd;
}

// Destroying the resource also runs its destructor callback, if one was set, and that is what
// clears the compositor's pointer to it.
void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void ignore_new_object(wl_client*, wl_resource*, uint32_t) {}

const struct ext_idle_notification_v1_interface notification_implementation = {
    .destroy = destroy_resource,
};

void ignore_request(wl_client*, wl_resource*) {}

const struct org_kde_kwin_idle_timeout_interface kde_timeout_implementation = {
    .release = destroy_resource,
    .simulate_user_activity = ignore_request,
};

const struct wl_seat_interface seat_implementation = {
    .get_pointer = ignore_new_object,
    .get_keyboard = ignore_new_object,
    .get_touch = ignore_new_object,
    .release = destroy_resource,
};

}  // namespace

// Globals and the command source are all set up before the thread starts, so none of this needs a
// lock. The thread comes last because it uses the finished object.
TestCompositor::TestCompositor(CompositorOptions options) : command_fd_(eventfd(0, EFD_CLOEXEC)) {
    // A writable array, as mkdtemp replaces the X's in place.
    char directory[] = "/tmp/calmora-wayland-XXXXXX";
    if (!mkdtemp(directory)) throw std::runtime_error("mkdtemp failed");
    directory_ = directory;
    socket_path_ = directory_ + "/wayland-0";
    display_.reset(wl_display_create());
    if (wl_display_add_socket_fd(display_.get(), listening_socket(socket_path_)) != 0) {
        throw std::runtime_error("wl_display_add_socket_fd failed");
    }
    if (options.notifier_version > 0) {
        // Version 2 has a request more than version 1, hence a different base interface. An offer
        // of 3 takes the version 2 interface with its number raised to 3.
        notifier_interface_ = with_version(
            options.notifier_version >= 2 ? idle_notifier_v2_interface() : ext_idle_notifier_v1_interface,
            options.notifier_version);
        wl_global_create(display_.get(), &notifier_interface_, static_cast<int>(options.notifier_version), this,
                         bind_notifier);
    }
    if (options.kde_idle) wl_global_create(display_.get(), &org_kde_kwin_idle_interface, 1, this, bind_kde_idle);
    for (size_t i = 0; i < options.seat_versions.size(); ++i) {
        const uint32_t version = options.seat_versions[i];
        // Each seat lives on the heap because libwayland keeps pointers to it and to its
        // interface, and these must stay valid when the vector grows.
        auto& seat = *seats_.emplace_back(
            std::make_unique<SeatGlobal>(SeatGlobal{this, i, with_version(wl_seat_interface, version)}));
        wl_global_create(display_.get(), &seat.interface, static_cast<int>(version), &seat, bind_seat);
    }
    wl_event_loop* loop = wl_display_get_event_loop(display_.get());
    command_source_ = wl_event_loop_add_fd(loop, command_fd_.get(), WL_EVENT_READABLE, handle_commands, this);
    thread_ = std::thread([this, loop] {
        while (!stopping_) {
            // Events sent by callbacks are only buffered, so they must be flushed before the
            // dispatch below blocks without a time limit.
            wl_display_flush_clients(display_.get());
            wl_event_loop_dispatch(loop, -1);
        }
    });
}

TestCompositor::~TestCompositor() {
    if (thread_.joinable()) {
        // Setting the flag from a task keeps it on the compositor thread and also wakes the
        // blocked dispatch, so the loop sees it on its next check.
        run_on_loop([this] { stopping_ = true; });
        thread_.join();
    }
    // After the join this thread alone touches the display. Destroying the clients runs the
    // resource destructors, which write to members, so those must still exist.
    wl_display_destroy_clients(display_.get());
    wl_event_source_remove(command_source_);  // the loop frees only removed sources
    display_.reset();
    unlink(socket_path_.c_str());
    rmdir(directory_.c_str());
}

// Must not be called from the compositor thread: it would wait for a task that only that thread
// can run, until the timeout throws.
void TestCompositor::run_on_loop(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    auto done = task.get_future();
    {
        // The lock is released before the wait, since handle_commands needs it to fetch the task.
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(task));
    }
    const uint64_t one = 1;
    if (write(command_fd_.get(), &one, sizeof one) != sizeof one) throw std::runtime_error("eventfd write failed");
    if (done.wait_for(kPeerTimeout) != std::future_status::ready) throw std::runtime_error("compositor hung");
}

int TestCompositor::handle_commands(int fd, uint32_t, void* self) {
    auto& compositor = *static_cast<TestCompositor*>(self);
    uint64_t count = 0;
    // One read returns the sum of the writes and resets it to zero: three writes may give a single
    // wake-up with a count of 3. So the whole queue is taken, not one task.
    if (read(fd, &count, sizeof count) != sizeof count) return 0;
    std::deque<std::packaged_task<void()>> commands;
    {
        std::lock_guard lock(compositor.mutex_);
        commands.swap(compositor.commands_);
    }
    for (auto& command : commands) command();
    return 0;
}

bool TestCompositor::wait_for_notification() {
    std::unique_lock lock(mutex_);
    // Counts requests over the compositor's whole life. With version 2 bound, two are wanted, so
    // the first alone does not end the wait. A timeout gives false.
    return changed_.wait_for(lock, kPeerTimeout,
                             [this] { return notifications_made_ > 0 && notifications_made_ >= notifications_wanted_; });
}

// Returns once the event is queued, not once the client has read it, so a test still has to poll
// the client's reading.
void TestCompositor::send_idled(Notification which) {
    run_on_loop([this, which] {
        if (auto* notification = notifications_[static_cast<size_t>(which)])
            ext_idle_notification_v1_send_idled(notification);
        if (kde_timeout_ && which == Notification::Idle) org_kde_kwin_idle_timeout_send_idle(kde_timeout_);
    });
}

void TestCompositor::send_resumed(Notification which) {
    run_on_loop([this, which] {
        if (auto* notification = notifications_[static_cast<size_t>(which)])
            ext_idle_notification_v1_send_resumed(notification);
        if (kde_timeout_ && which == Notification::Idle) org_kde_kwin_idle_timeout_send_resumed(kde_timeout_);
    });
}

uint32_t TestCompositor::notifier_version_bound() const {
    std::lock_guard lock(mutex_);
    return notifier_version_bound_;
}

std::vector<SeatBinding> TestCompositor::seat_bindings() const {
    std::lock_guard lock(mutex_);
    return seat_bindings_;
}

// The timeout of the latest request; on version 2 the second request overwrites the first.
uint32_t TestCompositor::notification_timeout() const {
    std::lock_guard lock(mutex_);
    return timeout_;
}

void TestCompositor::bind_notifier(wl_client* client, void* self, uint32_t version, uint32_t id) {
    // Version 2's requests, in the order of its interface.
    static const struct {
        // Static because libwayland keeps the pointer and calls through it later, picking the
        // function by the request's position.
        void (*destroy)(wl_client*, wl_resource*);
        void (*get_idle_notification)(wl_client*, wl_resource*, uint32_t, uint32_t, wl_resource*);
        void (*get_input_idle_notification)(wl_client*, wl_resource*, uint32_t, uint32_t, wl_resource*);
    } implementation = {destroy_resource, get_idle_notification, get_input_idle_notification};
    auto& compositor = *static_cast<TestCompositor*>(self);
    wl_resource* resource =
        wl_resource_create(client, &compositor.notifier_interface_, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &implementation, self, nullptr);
    std::lock_guard lock(compositor.mutex_);
    compositor.notifier_version_bound_ = version;
    compositor.notifications_wanted_ = version >= 2 ? 2 : 1;
}

void TestCompositor::bind_seat(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto& seat = *static_cast<SeatGlobal*>(data);
    wl_resource* resource = wl_resource_create(client, &seat.interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &seat_implementation, nullptr, nullptr);
    std::lock_guard lock(seat.owner->mutex_);
    seat.owner->seat_bindings_.push_back({seat.index, version});
}

void TestCompositor::get_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id,
                                           uint32_t timeout, wl_resource*) {
    static_cast<TestCompositor*>(wl_resource_get_user_data(notifier))
        ->notification_made(client, notifier, id, timeout, Notification::Idle);
}

void TestCompositor::get_input_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id,
                                                 uint32_t timeout, wl_resource*) {
    static_cast<TestCompositor*>(wl_resource_get_user_data(notifier))
        ->notification_made(client, notifier, id, timeout, Notification::Input);
}

void TestCompositor::notification_made(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout,
                                       Notification which) {
    wl_resource* resource = wl_resource_create(client, &ext_idle_notification_v1_interface,
                                               wl_resource_get_version(notifier), id);
    auto& slot = notifications_[static_cast<size_t>(which)];
    // The slot's address is the user data, so the destructor can null exactly this entry and later
    // sends skip it.
    wl_resource_set_implementation(resource, &notification_implementation, &slot,
                                   [](wl_resource* gone) { *static_cast<wl_resource**>(wl_resource_get_user_data(gone)) = nullptr; });
    slot = resource;
    // Comes last, so that a test woken by it finds the slot already filled.
    request_made(timeout);
}

void TestCompositor::bind_kde_idle(wl_client* client, void* self, uint32_t version, uint32_t id) {
    static const struct org_kde_kwin_idle_interface implementation = {
        .get_idle_timeout = get_idle_timeout,
    };
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_idle_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &implementation, self, nullptr);
}

void TestCompositor::get_idle_timeout(wl_client* client, wl_resource* idle, uint32_t id, wl_resource*,
                                      uint32_t timeout) {
    auto& compositor = *static_cast<TestCompositor*>(wl_resource_get_user_data(idle));
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_idle_timeout_interface, 1, id);
    wl_resource_set_implementation(resource, &kde_timeout_implementation, &compositor, [](wl_resource* gone) {
        static_cast<TestCompositor*>(wl_resource_get_user_data(gone))->kde_timeout_ = nullptr;
    });
    compositor.kde_timeout_ = resource;
    compositor.request_made(timeout);
}

// Runs on the compositor thread while a test may be waiting on changed_, so the count changes
// under the mutex that the wait uses.
void TestCompositor::request_made(uint32_t timeout) {
    std::lock_guard lock(mutex_);
    timeout_ = timeout;
    ++notifications_made_;
    changed_.notify_all();
}

}  // namespace calmora::test
