#include "idle/wayland_source.h"

#include <wayland-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle/idle_handles.h"
#include "idle/idle_notifier_v2.h"

namespace calmora {

namespace {

constexpr uint32_t kNotificationTimeoutMs = 1000;
constexpr uint32_t kMaxNotifierVersion = 2;
constexpr uint32_t kMaxSeatVersion = 9;
constexpr std::string_view kGlobalMissing = "global not found in the registry";

struct WaylandConnection {
    WlDisplay display;
    WlEventQueue queue;  // declared after the display: destroyed before it
};

// What the dispatch thread keeps: each notification with the cell its
// events set (input, and idle as inhibitors allow, which are one on version 1).
struct WaylandState {
    std::shared_ptr<IdleSince> input_since;
    std::shared_ptr<IdleSince> held_since;
    WlProxy<ext_idle_notification_v1> input_notification;
    WlProxy<ext_idle_notification_v1> held_notification;
};

struct Global {
    uint32_t name;
    uint32_t version;
};

struct Globals {
    std::optional<Global> notifier;
    std::optional<Global> seat;  // the first one listed
};

void handle_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string_view iface = interface;
    if (iface == ext_idle_notifier_v1_interface.name && !globals.notifier) {
        globals.notifier = Global{name, version};
    } else if (iface == wl_seat_interface.name && !globals.seat) {
        globals.seat = Global{name, version};
    }
}

void handle_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener = {
    .global = handle_global,
    .global_remove = handle_global_remove,
};

void handle_idled(void* data, ext_idle_notification_v1*) {
    auto& cell = *static_cast<IdleSince*>(data);
    std::lock_guard lock(cell.mutex);
    cell.instant = std::chrono::steady_clock::now();
}

void handle_resumed(void* data, ext_idle_notification_v1*) {
    auto& cell = *static_cast<IdleSince*>(data);
    std::lock_guard lock(cell.mutex);
    cell.instant.reset();
}

const ext_idle_notification_v1_listener notification_listener = {
    .idled = handle_idled,
    .resumed = handle_resumed,
};

std::string errno_text(int code) { return std::strerror(code); }

template <typename T>
WlProxy<T> bind(wl_registry* registry, Global global, const wl_interface& interface, uint32_t version) {
    return WlProxy<T>(static_cast<T*>(wl_registry_bind(registry, global.name, &interface, version)));
}

// Dispatches until the compositor goes away or breaks the protocol, then
// says so and marks the reading lost, so that the detector looks again.
void spawn_wayland_idle(WaylandConnection connection, std::unique_ptr<WaylandState> state) {
    auto run = [connection = std::move(connection), state = std::move(state)]() mutable {
        while (wl_display_dispatch_queue(connection.display.get(), connection.queue.get()) != -1) {
        }
        logf("idle: the Wayland compositor connection ended ({}) — probing the idle sources again",
             errno_text(wl_display_get_error(connection.display.get())));
        for (auto* cell : {state->input_since.get(), state->held_since.get()}) {
            std::lock_guard lock(cell->mutex);
            cell->lost = true;
        }
        state.reset();  // the notifications go before their queue
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error&) {
        throw std::runtime_error("failed to spawn thread");
    }
}

}  // namespace

uint64_t wayland_idle_seconds(std::optional<MonotonicInstant> since, MonotonicInstant now) {
    if (!since) return 0;
    return static_cast<uint64_t>(std::chrono::floor<std::chrono::seconds>(now - *since).count()) + 1;
}

namespace {

std::optional<uint64_t> read_cell(IdleSince& cell) {
    std::optional<MonotonicInstant> since;
    {
        std::lock_guard lock(cell.mutex);
        if (cell.lost) return std::nullopt;
        since = cell.instant;
    }
    return wayland_idle_seconds(since, std::chrono::steady_clock::now());
}

// Version 2 tells input apart from idle as inhibitors allow; version 1's
// one notification already honours them.
void request_notifications(WaylandState& state, ext_idle_notifier_v1* notifier, wl_seat* seat) {
    state.held_since = std::make_shared<IdleSince>();
    state.held_notification.reset(
        ext_idle_notifier_v1_get_idle_notification(notifier, kNotificationTimeoutMs, seat));
    ext_idle_notification_v1_add_listener(state.held_notification.get(), &notification_listener,
                                          state.held_since.get());
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(notifier)) < 2) {
        state.input_since = state.held_since;
        return;
    }
    state.input_since = std::make_shared<IdleSince>();
    state.input_notification.reset(static_cast<ext_idle_notification_v1*>(static_cast<void*>(wl_proxy_marshal_flags(
        reinterpret_cast<wl_proxy*>(notifier), kGetInputIdleNotification, &ext_idle_notification_v1_interface,
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(notifier)), 0, nullptr, kNotificationTimeoutMs, seat))));
    ext_idle_notification_v1_add_listener(state.input_notification.get(), &notification_listener,
                                          state.input_since.get());
}

}  // namespace

std::optional<uint64_t> WaylandSource::idle_seconds() { return read_cell(*input_since_); }

std::optional<uint64_t> WaylandSource::held_idle_seconds() { return read_cell(*held_since_); }

bool WaylandSource::lost() {
    std::lock_guard lock(input_since_->mutex);
    return input_since_->lost;
}

std::optional<WaylandSource> WaylandSource::probe() {
    WaylandConnection connection;
    connection.display.reset(wl_display_connect(nullptr));
    if (!connection.display) {
        logf("idle probe: Wayland ext-idle-notify — connect failed ({}), skipping", errno_text(errno));
        return std::nullopt;
    }
    wl_display* display = connection.display.get();
    connection.queue.reset(wl_display_create_queue(display));

    auto state = std::make_unique<WaylandState>();
    uint32_t notifier_version = 0;
    {
        // Only this thread reads the connection yet, so moving the registry
        // to our queue right after creating it loses no event.
        WlProxy<wl_registry> registry(wl_display_get_registry(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry.get()), connection.queue.get());
        Globals globals;
        wl_registry_add_listener(registry.get(), &registry_listener, &globals);
        if (wl_display_roundtrip_queue(display, connection.queue.get()) == -1) {
            logf("idle probe: Wayland ext-idle-notify — registry init failed ({}), skipping",
                 errno_text(wl_display_get_error(display)));
            return std::nullopt;
        }
        if (!globals.notifier) {
            logf("idle probe: Wayland ext-idle-notify — compositor doesn't advertise ext_idle_notifier_v1 ({}), "
                 "skipping",
                 kGlobalMissing);
            return std::nullopt;
        }
        if (!globals.seat) {
            logf("idle probe: Wayland ext-idle-notify — no wl_seat ({}), skipping", kGlobalMissing);
            return std::nullopt;
        }
        const uint32_t version = std::min(globals.notifier->version, kMaxNotifierVersion);
        auto notifier =
            bind<ext_idle_notifier_v1>(registry.get(), *globals.notifier, idle_notifier_v2_interface(), version);
        auto seat = bind<wl_seat>(registry.get(), *globals.seat, wl_seat_interface,
                                  std::min(globals.seat->version, kMaxSeatVersion));
        request_notifications(*state, notifier.get(), seat.get());
        notifier_version = version;
        // The registry, notifier and seat handles go here, before the thread
        // starts, so that afterwards only that thread touches the connection.
    }
    emit_log("idle probe: Wayland ext-idle-notify — available (idle notification created)");
    if (notifier_version >= 2) {
        emit_log("idle probe: Wayland ext-idle-notify — version 2: input is told apart from a screen kept awake");
    }
    WaylandSource source(state->input_since, state->held_since);
    spawn_wayland_idle(std::move(connection), std::move(state));
    return source;
}

}  // namespace calmora
