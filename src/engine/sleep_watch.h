#pragma once
// How long the computer slept between two ticks. The monotonic clock stops
// while it sleeps and the boot-time clock does not, so the growth of their
// difference is the time asleep: no bus needed, and a wall clock that is set
// (by NTP or by hand) is never taken for a sleep.

#include <cstdint>
#include <functional>

namespace calmora {

struct BootClocks {
    int64_t boottime_ns = 0;
    int64_t monotonic_ns = 0;
};

using BootClockSource = std::function<BootClocks()>;

BootClocks read_boot_clocks();

class SleepWatch {
public:
    explicit SleepWatch(BootClocks first) : counted_gap_ns_(first.boottime_ns - first.monotonic_ns) {}

    // Seconds asleep since the last call, to the nearest whole; what is
    // left over carries to the next call.
    uint64_t slept(BootClocks now);

private:
    int64_t counted_gap_ns_;
};

}  // namespace calmora
