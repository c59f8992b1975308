/*
 * Asks the compositor to report when its seat goes idle and turns those reports into readings. The
 * probe lists the globals, creates the notifications with a cell behind each, drops its setup
 * handles and only then gives the connection to the dispatch thread. From then on the handlers
 * write the cells on that thread, while the source's methods read them on the caller's.
 */
#include "idle/wayland_source.h"

#include <algorithm>

#include "base/log.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle/idle_notifier_v2.h"
#include "idle/wayland_connection.h"

namespace calmora {

namespace {

constexpr uint32_t kNotificationTimeoutMs = 1000;
constexpr uint32_t kMaxNotifierVersion = 2;
constexpr std::string_view kSourceName = "Wayland ext-idle-notify";

// What the dispatch thread keeps: each notification with the cell its
// events set (input, and idle as inhibitors allow, which are one on version 1).
struct WaylandState {
    // The cells come before the notifications so that they are destroyed after them: the listeners
    // hold bare pointers to the cells.
    std::shared_ptr<IdleSince> input_since;
    std::shared_ptr<IdleSince> held_since;
    // Stays empty on version 1, where the held notification feeds the one cell that both pointers
    // share.
    WlProxy<ext_idle_notification_v1> input_notification;
    WlProxy<ext_idle_notification_v1> held_notification;
};

void handle_idled(void* data, ext_idle_notification_v1*) {
    static_cast<IdleSince*>(data)->idled(std::chrono::steady_clock::now());
}

void handle_resumed(void* data, ext_idle_notification_v1*) { static_cast<IdleSince*>(data)->resumed(); }

const ext_idle_notification_v1_listener notification_listener = {
    .idled = handle_idled,
    .resumed = handle_resumed,
};

// Version 2 tells input apart from idle as inhibitors allow; version 1's
// one notification already honours them.
void request_notifications(WaylandState& state, ext_idle_notifier_v1* notifier, wl_seat* seat) {
    state.held_since = std::make_shared<IdleSince>();
    state.held_notification.reset(
        ext_idle_notifier_v1_get_idle_notification(notifier, kNotificationTimeoutMs, seat));
    // The dispatch thread starts only after this function has returned, so no event is dispatched
    // before its listener is in place.
    ext_idle_notification_v1_add_listener(state.held_notification.get(), &notification_listener,
                                          state.held_since.get());
    // The notifier carries the version it was bound with. The input request exists only from
    // version 2; sending it to a version 1 object would be a protocol error, which ends the
    // connection.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(notifier)) < 2) {
        state.input_since = state.held_since;
        return;
    }
    state.input_since = std::make_shared<IdleSince>();
    // The request is marshalled by hand: the null holds the place of the new object's id, then
    // come the timeout and the seat, in the order of the request's arguments.
    state.input_notification.reset(static_cast<ext_idle_notification_v1*>(static_cast<void*>(wl_proxy_marshal_flags(
        reinterpret_cast<wl_proxy*>(notifier), kGetInputIdleNotification, &ext_idle_notification_v1_interface,
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(notifier)), 0, nullptr, kNotificationTimeoutMs, seat))));
    ext_idle_notification_v1_add_listener(state.input_notification.get(), &notification_listener,
                                          state.input_since.get());
}

}  // namespace

std::optional<uint64_t> WaylandSource::idle_seconds() {
    return input_since_->idle_seconds(std::chrono::steady_clock::now());
}

std::optional<uint64_t> WaylandSource::held_idle_seconds() {
    return held_since_->idle_seconds(std::chrono::steady_clock::now());
}

// The dispatch thread marks both cells lost when the connection ends, so asking one is enough.
bool WaylandSource::lost() { return input_since_->lost(); }

std::optional<WaylandSource> WaylandSource::probe() {
    auto listing = list_wayland_globals(kSourceName);
    if (!listing) return std::nullopt;
    const auto notifier_global = listing->global(ext_idle_notifier_v1_interface.name);
    const auto seat_global = listing->global(wl_seat_interface.name);
    if (!notifier_global) {
        logf("idle probe: {} — compositor doesn't advertise ext_idle_notifier_v1 ({}), skipping", kSourceName,
             kGlobalMissing);
        return std::nullopt;
    }
    if (!seat_global) {
        logf("idle probe: {} — no wl_seat ({}), skipping", kSourceName, kGlobalMissing);
        return std::nullopt;
    }
    auto state = std::make_shared<WaylandState>();
    // The lower of the two versions: a compositor offering 1 is bound at 1, one offering 3 at 2.
    const uint32_t version = std::min(notifier_global->version, kMaxNotifierVersion);
    {
        // libwayland looks a request up by its opcode in the interface the proxy was bound with,
        // so this description has to include the input request sent by hand above.
        auto notifier = bind_global<ext_idle_notifier_v1>(listing->registry.get(), *notifier_global,
                                                          idle_notifier_v2_interface(), version);
        auto seat = bind_seat(listing->registry.get(), *seat_global);
        request_notifications(*state, notifier.get(), seat.get());
        // The registry, notifier and seat handles go here, before the thread
        // starts, so that afterwards only that thread touches the connection.
        listing->registry.reset();
    }
    emit_log("idle probe: Wayland ext-idle-notify — available (idle notification created)");
    if (version >= 2) {
        emit_log("idle probe: Wayland ext-idle-notify — version 2: input is told apart from a screen kept awake");
    }
    WaylandSource source(state->input_since, state->held_since);
    std::vector<std::shared_ptr<IdleSince>> cells = {state->input_since, state->held_since};
    // `source` and `cells` take their pointers before this line, because the move leaves `state`
    // empty.
    spawn_idle_dispatch(std::move(listing->connection), std::move(cells), std::move(state));
    return source;
}

}  // namespace calmora
