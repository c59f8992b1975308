#pragma once
// The idle counters follow the monotonic clock, so they miss the time the
// computer slept. The seconds asleep are added to every idle reading after
// the sleep until the person is back: a reading lower than the one before,
// or one that grew less than the time since the wake-up, means input.

#include <cstdint>

#include "base/saturating.h"

namespace calmora {

class SleepCredit {
public:
    // One reading per tick, with the seconds asleep since the last.
    uint64_t reading(uint64_t idle_reading, uint64_t slept) {
        ticks_awake_ = slept > 0 ? 0 : sat_add(ticks_awake_, uint64_t{1});
        // A second's slack: whole-second readings a tick apart may not differ.
        const bool input = idle_reading < last_reading_ || sat_add(idle_reading, uint64_t{1}) < ticks_awake_;
        // A counter that starts again at wake-up without input is cleared
        // here too, before this sleep is added: it keeps the sleep.
        if (input) credit_ = 0;
        last_reading_ = idle_reading;
        credit_ = sat_add(credit_, slept);
        return sat_add(idle_reading, credit_);
    }

private:
    uint64_t last_reading_ = 0;
    uint64_t ticks_awake_ = 0;
    uint64_t credit_ = 0;
};

}  // namespace calmora
