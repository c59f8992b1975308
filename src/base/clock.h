#pragma once

#include <cstdint>

namespace calmora {

// Wall-clock whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
int64_t now_unix();

// Nanoseconds on the monotonic clock, which stops while the computer sleeps.
int64_t monotonic_ns();

// Nanoseconds on the boot-time clock: like the monotonic clock, but it goes
// on while the computer sleeps.
int64_t boot_time_ns();

}  // namespace calmora
