/*
 * Reads the wall clock in whole seconds and two kernel clocks in nanoseconds.
 */
#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace calmora {

int64_t now_unix() {
    using namespace std::chrono;
    // floor rounds down even before 1970: -0.5 s becomes -1, which max raises to 0.
    const auto secs = floor<seconds>(system_clock::now().time_since_epoch()).count();
    return std::max<int64_t>(secs, 0);
}

namespace {

int64_t read_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int64_t monotonic_ns() { return read_ns(CLOCK_MONOTONIC); }

int64_t boot_time_ns() { return read_ns(CLOCK_BOOTTIME); }

}  // namespace calmora
