#pragma once
// When the ticker's next tick is due: a whole second after the one before,
// on the monotonic clock, so that a tick's own work (an idle service that
// answers slowly, a busy database) never stretches the seconds the timer
// counts. A tick that comes late is due at once, and the seconds after it
// count from then: no burst of ticks catches up.

#include <chrono>

namespace calmora {

class TickSchedule {
public:
    using Instant = std::chrono::steady_clock::time_point;

    explicit TickSchedule(Instant first) : due_(first) {}

    // The tick after the one that was due, as of `now`.
    Instant next(Instant now) {
        due_ += std::chrono::seconds(1);
        if (due_ < now) due_ = now;
        return due_;
    }

private:
    Instant due_;
};

}  // namespace calmora
