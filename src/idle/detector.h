#pragma once
// The idle detector: probes the idle sources once, in a fixed order, keeps
// the first that works and from then on only reads it. A failed reading is
// not input: the idle time goes on by the clock meanwhile (FailedReadings).
// Should a Wayland source's compositor connection end, it probes again at
// once; should another source's readings keep failing (GNOME's shell
// restarting, the X server gone), it probes again kFirstRetry after the
// first failure; and while readings still fail after that it tries again
// now and then.
// Used by the ticker thread alone (each Wayland source adds its own dispatch
// thread).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

#include "idle/failed_readings.h"
#include "idle/kde_idle_source.h"
#include "idle/mutter_source.h"
#include "idle/wayland_source.h"
#include "idle/xscreensaver_source.h"
#include "idle/xsync_source.h"

namespace calmora {

// Nothing to read: every reading fails.
struct NoSource {
    std::optional<uint64_t> idle_seconds() { return std::nullopt; }
};

class Detector {
public:
    enum class Kind { Mutter, Wayland, KdeIdle, XSync, XScreenSaver, NoSource };
    // The monotonic clock, which a test may replace.
    using Clock = std::function<MonotonicInstant()>;

    // Logs every probe and the chosen source; reports nothing to the caller.
    // Throws std::runtime_error("failed to spawn thread") when the Wayland
    // dispatch thread cannot be started.
    static Detector create(Clock clock = std::chrono::steady_clock::now);

    Kind kind() const { return static_cast<Kind>(source_.index()); }

    // Whole seconds since the last input; while readings fail, the last good
    // reading plus the time since it. With `count_held`, a source that can
    // tell counts the time an application keeps the screen awake as input.
    uint64_t idle_seconds(bool count_held = false);

    // The wait from the first of a spell of failed readings to probing
    // again; each later wait doubles, up to kLongestRetry, until a reading
    // works.
    static constexpr std::chrono::seconds kFirstRetry{2}, kLongestRetry{600};

private:
    // Alternatives in the order of Kind.
    using Source = std::variant<MutterSource, WaylandSource, KdeIdleSource, XSyncSource, XScreenSaverSource, NoSource>;
    template <Kind kind>
    using SourceOf = std::variant_alternative_t<static_cast<size_t>(kind), Source>;
    static_assert(std::is_same_v<SourceOf<Kind::Mutter>, MutterSource> &&
                  std::is_same_v<SourceOf<Kind::Wayland>, WaylandSource> &&
                  std::is_same_v<SourceOf<Kind::KdeIdle>, KdeIdleSource> &&
                  std::is_same_v<SourceOf<Kind::XSync>, XSyncSource> &&
                  std::is_same_v<SourceOf<Kind::XScreenSaver>, XScreenSaverSource> &&
                  std::is_same_v<SourceOf<Kind::NoSource>, NoSource>);

    Detector(Source source, Clock clock)
        : source_(std::move(source)), clock_(std::move(clock)), failures_(clock_()) {}
    static Source probe_sources();
    bool wayland_lost();
    void probe_again();

    Source source_;
    Clock clock_;
    FailedReadings failures_;
    // Set from the first of a spell of failed readings until one works: when
    // to probe again.
    std::optional<MonotonicInstant> retry_at_;
    std::chrono::seconds retry_wait_ = kFirstRetry;
};

}  // namespace calmora
