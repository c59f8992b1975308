/*
 * Creates a detector in an environment the test controls and hands it back with the log written
 * meanwhile. A fixture first calls isolate_probing, then sets the variables its case needs, then
 * calls probe, optionally with a ManualClock's reader so that time moves by hand. The strings in
 * lines are the expected messages, which tests compare whole with the captured log, so a change of
 * wording in the detector has to be made here too.
 */
#pragma once
// Probing under a controlled environment, and the log lines it must write.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "idle/detector.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace calmora::test {

// The log covers the detector's creation alone. Lines from later readings need a capture_log of
// their own.
struct Probed {
    Detector detector;
    std::vector<std::string> log;
};

// The detector is created inside the capture, whose lambda returns nothing, so it is carried out
// through a pointer and then moved into the result. The default clock is the real steady one.
inline Probed probe(Detector::Clock clock = std::chrono::steady_clock::now) {
    std::unique_ptr<Detector> detector;
    auto log = capture_log([&] { detector = std::make_unique<Detector>(Detector::create(std::move(clock))); });
    return {std::move(*detector), std::move(log)};
}

// A monotonic clock that moves only when told; it must outlive the detector
// that reads it.
struct ManualClock {
    MonotonicInstant now{std::chrono::hours(1)};

    Detector::Clock reader() {
        // Captures the object and not the time, so each call sees the current value of now, and
        // copies of the reader all follow the same clock.
        return [this] { return now; };
    }
};

// Every variable that steers probing, set or removed; a test then changes
// the ones its case is about. The bus address points nowhere so that GLib
// never launches a bus of its own.
inline void isolate_probing(ScopedEnv& env) {
    // WAYLAND_SOCKET has to go as well: libwayland prefers an inherited socket to WAYLAND_DISPLAY,
    // so a leftover one would lead the probe to another compositor.
    env.unset("WAYLAND_DISPLAY")
        .unset("WAYLAND_SOCKET")
        .unset("XDG_RUNTIME_DIR")
        .unset("DISPLAY")
        .set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/calmora-test-bus");
}

// For a real compositor: longer than any wait that should end, so that a
// slow machine fails no test, and how often to look meanwhile.
inline constexpr std::chrono::seconds kPatience{20};
inline constexpr std::chrono::milliseconds kStep{100};

namespace lines {
// Being inline, these strings are one object each, however many test files include the header.
// Lines starting "idle probe:" report on one candidate, those starting "idle source:" name the
// outcome.
inline const std::string kOpening = "idle detection: probing sources in order…";
inline const std::string kNotWayland =
    "idle probe: Wayland ext-idle-notify — not a Wayland session (no WAYLAND_DISPLAY), skipping";
// The text in brackets is the system's message for a missing socket file, so a test expecting it
// must point WAYLAND_DISPLAY at a path that does not exist.
inline const std::string kWaylandConnectFailed =
    "idle probe: Wayland ext-idle-notify — connect failed (No such file or directory), skipping";
// A broken pipe means that the connection was made but the other end closed it before the registry
// could be read.
inline const std::string kWaylandRegistryFailed =
    "idle probe: Wayland ext-idle-notify — registry init failed (Broken pipe), skipping";
inline const std::string kNoNotifier =
    "idle probe: Wayland ext-idle-notify — compositor doesn't advertise ext_idle_notifier_v1 "
    "(global not found in the registry), skipping";
inline const std::string kNoSeat =
    "idle probe: Wayland ext-idle-notify — no wl_seat (global not found in the registry), skipping";
inline const std::string kWaylandAvailable =
    "idle probe: Wayland ext-idle-notify — available (idle notification created)";
// Comes in addition to the other lines, so a test comparing the whole log must expect it just
// where the compositor offers version 2.
inline const std::string kWaylandVersion2 =
    "idle probe: Wayland ext-idle-notify — version 2: input is told apart from a screen kept awake";
inline const std::string kWaylandSource = "idle source: Wayland ext-idle-notify";
inline const std::string kKdeConnectFailed =
    "idle probe: Wayland org_kde_kwin_idle — connect failed (No such file or directory), skipping";
inline const std::string kKdeRegistryFailed =
    "idle probe: Wayland org_kde_kwin_idle — registry init failed (Broken pipe), skipping";
inline const std::string kNoKdeIdle =
    "idle probe: Wayland org_kde_kwin_idle — compositor doesn't advertise org_kde_kwin_idle "
    "(global not found in the registry), skipping";
inline const std::string kKdeNoSeat =
    "idle probe: Wayland org_kde_kwin_idle — no wl_seat (global not found in the registry), skipping";
inline const std::string kKdeAvailable = "idle probe: Wayland org_kde_kwin_idle — available (idle timeout created)";
inline const std::string kKdeSource = "idle source: Wayland org_kde_kwin_idle";
// The bracketed text is GLib's for a socket path that is missing, which is what the address set by
// isolate_probing leads to.
inline const std::string kBusUnavailable =
    "idle probe: session bus unavailable (Could not connect: No such file or directory) — skipping Mutter";
// Also expected when the service does answer, but with a reply of the wrong type.
inline const std::string kMutterUnavailable =
    "idle probe: GNOME Mutter (org.gnome.Mutter.IdleMonitor.GetIdletime) — unavailable, skipping";
inline const std::string kMutterSource = "idle source: org.gnome.Mutter.IdleMonitor";
// Written when WAYLAND_DISPLAY is set, in place of the separate lines for the two X11 sources.
inline const std::string kX11Skipped =
    "idle probe: X11 sources (XSync IDLETIME, XScreenSaver) — Wayland session (WAYLAND_DISPLAY set), skipping "
    "to avoid a stale XWayland counter";
// Without an X server this is followed by kSaverUnavailable, as the second X11 source is still
// tried and reported on its own.
inline const std::string kCannotConnectX =
    "idle probe: X11 XSync IDLETIME — cannot connect to X (socket, pipe or other stream error), skipping";
inline const std::string kSyncUnavailable = "idle probe: X11 XSync IDLETIME — SYNC extension unavailable, skipping";
inline const std::string kNoIdletime = "idle probe: X11 XSync IDLETIME — no IDLETIME counter, skipping";
inline const std::string kXSyncSource = "idle source: X11 XSync IDLETIME";
inline const std::string kSaverUnavailable = "idle probe: X11 XScreenSaver — unavailable, skipping";
inline const std::string kSaverSource = "idle source: X11 XScreenSaver";
inline const std::string kNone = "idle source: none — no working source, auto-break disabled";
// Follows kNone when a probe finds nothing.
inline const std::string kRetryIn2s = "idle: no working source — probing again in 2 s";
// This and the similar lines below open a spell of failures. Further failures in the same spell
// add no line, and work_again closes it.
inline const std::string kMutterFailed =
    "idle: the org.gnome.Mutter.IdleMonitor reading failed — counting idle time on by the clock";
inline const std::string kWaylandFailed =
    "idle: the Wayland ext-idle-notify reading failed — counting idle time on by the clock";
inline const std::string kKdeFailed =
    "idle: the Wayland org_kde_kwin_idle reading failed — counting idle time on by the clock";
inline const std::string kXSyncFailed =
    "idle: the X11 XSync IDLETIME reading failed — counting idle time on by the clock";
inline const std::string kSaverFailed =
    "idle: the X11 XScreenSaver reading failed — counting idle time on by the clock";
inline const std::string kNothingToRead = "idle: no working source to read — counting idle time on by the clock";
// The number counts the readings that failed in the spell, not seconds or probes. Five readings
// counted on by the clock and then a good one give "after 5 failed reading(s)".
inline std::string work_again(int failed) {
    return "idle: readings work again after " + std::to_string(failed) + " failed reading(s)";
}
}  // namespace lines

}  // namespace calmora::test
