#include "engine/sleep_watch.h"

#include "base/clock.h"

namespace calmora {

BootClocks read_boot_clocks() {
    // Boot time first: a sleep between the two readings then shows at the next tick.
    const int64_t boottime = boot_time_ns();
    return BootClocks{boottime, monotonic_ns()};
}

uint64_t SleepWatch::slept(BootClocks now) {
    constexpr int64_t kSecond = 1'000'000'000;
    // Each pair is read one clock after the other, so the gap wavers by the
    // moment between the two readings: rounding to the nearest second keeps
    // that from turning a whole sleep into one second less, and one more later.
    const int64_t grown = (now.boottime_ns - now.monotonic_ns) - counted_gap_ns_;
    if (grown < kSecond / 2) return 0;
    const int64_t whole = (grown + kSecond / 2) / kSecond;
    counted_gap_ns_ += whole * kSecond;
    return static_cast<uint64_t>(whole);
}

}  // namespace calmora
