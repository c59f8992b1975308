/*
 * Keeps the last good value together with its instant, so that a failed reading can be answered
 * from the two.
 */
#include "idle/failed_readings.h"

#include "base/log.h"
#include "base/saturating.h"

namespace calmora {

uint64_t FailedReadings::idle_seconds(std::optional<uint64_t> reading, MonotonicInstant now,
                                      std::string_view what_failed) {
    if (reading) {
        if (failed_ > 0) logf("idle: readings work again after {} failed reading(s)", failed_);
        failed_ = 0;
        last_ = *reading;
        read_at_ = now;
        return *reading;
    }
    if (failed_++ == 0) logf("idle: {} — counting idle time on by the clock", what_failed);
    // A last reading of 40 taken 2.9 seconds ago gives 40 + 2 = 42.
    const auto since = std::chrono::floor<std::chrono::seconds>(now - read_at_).count();
    return sat_add(last_, static_cast<uint64_t>(since));
}

}  // namespace calmora
