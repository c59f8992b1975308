#include "idle/wayland_source.h"

#include "base/log.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle/wayland_connection.h"

namespace calmora {

namespace {

constexpr uint32_t kNotificationTimeoutMs = 1000;
constexpr uint32_t kNotifierVersion = 1;
constexpr std::string_view kSourceName = "Wayland ext-idle-notify";

void handle_idled(void* data, ext_idle_notification_v1*) {
    static_cast<IdleSince*>(data)->idled(std::chrono::steady_clock::now());
}

void handle_resumed(void* data, ext_idle_notification_v1*) { static_cast<IdleSince*>(data)->resumed(); }

const ext_idle_notification_v1_listener notification_listener = {
    .idled = handle_idled,
    .resumed = handle_resumed,
};

}  // namespace

std::optional<uint64_t> WaylandSource::idle_seconds() {
    return idle_since_->idle_seconds(std::chrono::steady_clock::now());
}

bool WaylandSource::lost() { return idle_since_->lost(); }

std::optional<WaylandSource> WaylandSource::probe() {
    auto listing = list_wayland_globals(kSourceName);
    if (!listing) return std::nullopt;
    const auto notifier_global = listing->global(ext_idle_notifier_v1_interface.name);
    const auto seat_global = listing->global(wl_seat_interface.name);
    if (!notifier_global) {
        logf("idle probe: {} — compositor doesn't advertise ext_idle_notifier_v1 ({}), trying org_kde_kwin_idle",
             kSourceName, kGlobalMissing);
        return std::nullopt;
    }
    if (!seat_global) {
        logf("idle probe: {} — no wl_seat ({}), skipping", kSourceName, kGlobalMissing);
        return std::nullopt;
    }
    auto idle_since = std::make_shared<IdleSince>();
    WlProxy<ext_idle_notification_v1> notification;
    {
        // Our protocol file knows version 1 only, whatever the compositor offers.
        auto notifier = bind_global<ext_idle_notifier_v1>(listing->registry.get(), *notifier_global,
                                                          ext_idle_notifier_v1_interface, kNotifierVersion);
        auto seat = bind_seat(listing->registry.get(), *seat_global);
        notification.reset(
            ext_idle_notifier_v1_get_idle_notification(notifier.get(), kNotificationTimeoutMs, seat.get()));
        ext_idle_notification_v1_add_listener(notification.get(), &notification_listener, idle_since.get());
        // The registry, notifier and seat handles go here, before the thread
        // starts, so that afterwards only that thread touches the connection.
        listing->registry.reset();
    }
    emit_log("idle probe: Wayland ext-idle-notify — available (idle notification created)");
    spawn_idle_dispatch(std::move(listing->connection), {idle_since},
                        std::make_shared<WlProxy<ext_idle_notification_v1>>(std::move(notification)));
    return WaylandSource(std::move(idle_since));
}

}  // namespace calmora
