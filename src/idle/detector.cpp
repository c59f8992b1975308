#include "idle/detector.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "idle/idle_source.h"

namespace calmora {

namespace {

// Only the presence of the variable counts: set but empty is still Wayland.
bool wayland_session() { return std::getenv("WAYLAND_DISPLAY") != nullptr; }

// What failed, for the line that begins a spell of failed readings; in the
// order of Detector::Kind.
constexpr std::string_view kWhatFailed[] = {
    "the org.gnome.Mutter.IdleMonitor reading failed",
    "the Wayland ext-idle-notify reading failed",
    "the Wayland org_kde_kwin_idle reading failed",
    "the X11 XSync IDLETIME reading failed",
    "the X11 XScreenSaver reading failed",
    "no working source to read",
};
static_assert(std::size(kWhatFailed) == static_cast<size_t>(Detector::Kind::NoSource) + 1);

}  // namespace

Detector Detector::create(Clock clock) { return Detector(probe_sources(), std::move(clock)); }

Detector::Source Detector::probe_sources() {
    emit_log("idle detection: probing sources in order…");
    if (!wayland_session()) {
        emit_log("idle probe: Wayland ext-idle-notify — not a Wayland session (no WAYLAND_DISPLAY), skipping");
    } else if (auto source = WaylandSource::probe()) {
        emit_log("idle source: Wayland ext-idle-notify");
        return std::move(*source);
    } else if (auto kde_source = KdeIdleSource::probe()) {
        emit_log("idle source: Wayland org_kde_kwin_idle");
        return std::move(*kde_source);
    }
    if (auto source = MutterSource::probe()) {
        emit_log("idle source: org.gnome.Mutter.IdleMonitor");
        return std::move(*source);
    }
    // Under XWayland the X server does not see native Wayland input.
    if (wayland_session()) {
        emit_log("idle probe: X11 sources (XSync IDLETIME, XScreenSaver) — Wayland session (WAYLAND_DISPLAY set), "
                 "skipping to avoid a stale XWayland counter");
    } else {
        if (auto source = XSyncSource::probe()) {
            emit_log("idle source: X11 XSync IDLETIME");
            return std::move(*source);
        }
        if (query_xscreensaver()) {
            emit_log("idle source: X11 XScreenSaver");
            return XScreenSaverSource{};
        }
        emit_log("idle probe: X11 XScreenSaver — unavailable, skipping");
    }
    emit_log("idle source: none — no working source, auto-break disabled");
    return NoSource{};
}

uint64_t Detector::idle_seconds(bool count_held) {
    auto* wayland = std::get_if<WaylandSource>(&source_);
    const auto reading = count_held && wayland
                             ? wayland->held_idle_seconds()
                             : std::visit([](IdleSource auto& source) { return source.idle_seconds(); }, source_);
    const auto now = clock_();
    const uint64_t idle = failures_.idle_seconds(reading, now, kWhatFailed[source_.index()]);
    if (reading) {
        retry_at_.reset();
        retry_wait_ = kFirstRetry;
        return idle;
    }
    // A Wayland connection that has ended is gone for good; other sources
    // may come back by themselves (a bus name taken again), so they get a while.
    if (!retry_at_) retry_at_ = now + kFirstRetry;
    if (wayland_lost() || now >= *retry_at_) probe_again();
    return idle;
}

bool Detector::wayland_lost() {
    return std::visit(
        [](auto& source) {
            if constexpr (requires { source.lost(); }) return source.lost();
            return false;
        },
        source_);
}

// A source found here whose readings fail too is probed again after the
// next wait, like none at all, but without a line of its own.
void Detector::probe_again() {
    source_ = probe_sources();
    if (kind() == Kind::NoSource) logf("idle: no working source — probing again in {} s", retry_wait_.count());
    retry_at_ = clock_() + retry_wait_;
    retry_wait_ = std::min(retry_wait_ * 2, kLongestRetry);
}

}  // namespace calmora
