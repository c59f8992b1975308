/*
 * Measures idle time by asking the compositor for a one second idle timeout and letting its two
 * events update a shared IdleSince cell. The probe lists the globals, binds the idle global and a
 * seat, creates the timeout and hands connection and timeout to a dispatch thread. From then on
 * that thread feeds the cell, and a reading sends no request to the compositor.
 */
#include "idle/kde_idle_source.h"

#include "base/log.h"
#include "idle/wayland_connection.h"
#include "kde-idle-client-protocol.h"

namespace calmora {

namespace {

constexpr uint32_t kIdleTimeoutMs = 1000;
constexpr uint32_t kKdeIdleVersion = 1;
constexpr std::string_view kKdeSourceName = "Wayland org_kde_kwin_idle";

void handle_timeout_idle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<IdleSince*>(data)->idled(std::chrono::steady_clock::now());
}

void handle_timeout_resumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<IdleSince*>(data)->resumed(); }

const org_kde_kwin_idle_timeout_listener timeout_listener = {
    .idle = handle_timeout_idle,
    .resumed = handle_timeout_resumed,
};

}  // namespace

std::optional<uint64_t> KdeIdleSource::idle_seconds() {
    return idle_since_->idle_seconds(std::chrono::steady_clock::now());
}

bool KdeIdleSource::lost() { return idle_since_->lost(); }

std::optional<KdeIdleSource> KdeIdleSource::probe() {
    auto listing = list_wayland_globals(kKdeSourceName);
    if (!listing) return std::nullopt;
    const auto idle_global = listing->global(org_kde_kwin_idle_interface.name);
    const auto seat_global = listing->global(wl_seat_interface.name);
    if (!idle_global) {
        logf("idle probe: {} — compositor doesn't advertise org_kde_kwin_idle ({}), skipping", kKdeSourceName,
             kGlobalMissing);
        return std::nullopt;
    }
    if (!seat_global) {
        logf("idle probe: {} — no wl_seat ({}), skipping", kKdeSourceName, kGlobalMissing);
        return std::nullopt;
    }
    auto idle_since = std::make_shared<IdleSince>();
    WlProxy<org_kde_kwin_idle_timeout> timeout;
    {
        auto idle = bind_global<org_kde_kwin_idle>(listing->registry.get(), *idle_global, org_kde_kwin_idle_interface,
                                                   kKdeIdleVersion);
        auto seat = bind_seat(listing->registry.get(), *seat_global);
        // The timeout outlives the two proxies it is made from: they go at the end of this block,
        // before the dispatch thread exists.
        timeout.reset(org_kde_kwin_idle_get_idle_timeout(idle.get(), seat.get(), kIdleTimeoutMs));
        // The listener gets a bare pointer to the cell. The copy of idle_since given to
        // spawn_idle_dispatch keeps the cell alive while events can still come, even after the
        // KdeIdleSource is gone.
        org_kde_kwin_idle_timeout_add_listener(timeout.get(), &timeout_listener, idle_since.get());
        // As for ext-idle-notify: only the dispatch thread touches the
        // connection from now on.
        listing->registry.reset();
    }
    logf("idle probe: {} — available (idle timeout created)", kKdeSourceName);
    spawn_idle_dispatch(std::move(listing->connection), {idle_since},
                        std::make_shared<WlProxy<org_kde_kwin_idle_timeout>>(std::move(timeout)));
    return KdeIdleSource(std::move(idle_since));
}

}  // namespace calmora
