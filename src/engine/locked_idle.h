#pragma once
// Input on a lock screen is not a person coming back. While the screen is
// locked, the idle reading never falls below what it was when the lock came
// plus the time since: a break goes on until the first input after unlocking.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/saturating.h"

namespace calmora {

class LockedIdle {
public:
    // `locked_for`: seconds since the lock, nothing while unlocked.
    uint64_t reading(uint64_t idle_reading, std::optional<uint64_t> locked_for) {
        if (!locked_for) {
            before_lock_ = idle_reading;
            return idle_reading;
        }
        return std::max(idle_reading, sat_add(before_lock_, *locked_for));
    }

private:
    uint64_t before_lock_ = 0;
};

}  // namespace calmora
