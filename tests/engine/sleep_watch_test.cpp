/*
 * Checks the arithmetic that turns clock and idle readings into idle time across a sleep or a
 * locked screen. SleepWatch tells how many seconds were slept since the last reading, SleepCredit
 * adds such seconds to an idle counter that missed them, and LockedIdle keeps the idle time
 * growing while the screen is locked. All three remember earlier readings, so the steps of a case
 * go to one object and their order matters.
 */
#include "engine/sleep_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/locked_idle.h"
#include "engine/sleep_credit.h"

namespace calmora {
namespace {

constexpr int64_t kSec = 1'000'000'000;

// The gap starts at 60 s, and its growth is reported once, rounded to the nearest second with the
// remainder carried on. Growth of 0.4, 0.8, 1.4 and 1.6 s in total gives 0, 1, 0, 1. A gap that
// shrinks leaves the old mark, or the way back up would count as sleep.
TEST(SleepWatch, CountsOnlyWhatBootTimeGainsOverTheMonotonicClock) {
    struct Step {
        int64_t boottime_ns, monotonic_ns;
        uint64_t slept;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;  // after a first reading of {100 s, 40 s}
    } cases[] = {
        {"awake: both move together", {{101 * kSec, 41 * kSec, 0}, {102 * kSec, 42 * kSec, 0}}},
        {"eight hours asleep", {{101 * kSec + 28800 * kSec, 41 * kSec, 28800}, {28902 * kSec, 42 * kSec, 0}}},
        {"a whole sleep read a hair short is still whole", {{28900 * kSec - 1000, 40 * kSec, 28800}}},
        {"fractions add up across ticks",
         {{100 * kSec + 4 * kSec / 10, 40 * kSec, 0},
          {100 * kSec + 8 * kSec / 10, 40 * kSec, 1},
          {101 * kSec + 4 * kSec / 10, 40 * kSec, 0},
          {101 * kSec + 6 * kSec / 10, 40 * kSec, 1}}},
        {"a gap that shrinks (readings out of order) is no sleep",
         {{99 * kSec, 40 * kSec, 0}, {100 * kSec + 4 * kSec / 10, 40 * kSec, 0}, {101 * kSec, 40 * kSec, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepWatch watch({100 * kSec, 40 * kSec});
        for (const auto& step : c.steps) EXPECT_EQ(watch.slept({step.boottime_ns, step.monotonic_ns}), step.slept);
    }
}

// A reading of 0 on the tick that reports a sleep is no input, as the counter may restart at
// wake-up. After it, one more 0 still keeps the credit and the next drops it.
TEST(SleepCredit, AddsTheSleepToReadingsUntilInput) {
    struct Step {
        uint64_t reading, slept, expected;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"kept while the reading grows, gone at input", {{3, 0, 3}, {4, 60, 64}, {5, 0, 65}, {0, 0, 0}, {1, 0, 1}}},
        {"a counter that starts again at wake-up keeps the sleep", {{50, 0, 50}, {0, 60, 60}, {1, 0, 61}}},
        {"two sleeps add up", {{1, 30, 31}, {2, 30, 62}, {0, 0, 0}}},
        {"input that never stops shows as a counter that does not grow", {{0, 60, 60}, {0, 0, 60}, {0, 0, 0}}},
        {"saturates", {{UINT64_MAX - 1, 5, UINT64_MAX}, {UINT64_MAX, UINT64_MAX, UINT64_MAX}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepCredit credit;
        for (const auto& step : c.steps) EXPECT_EQ(credit.reading(step.reading, step.slept), step.expected);
    }
}

// The screen locked with the idle time at 100 s: input on the lock screen
// (readings of 0) takes nothing off it; unlocked, the readings count again.
TEST(LockedIdle, HoldsTheIdleTimeFromTheLockOn) {
    LockedIdle idle;
    struct Step {
        uint64_t reading;
        std::optional<uint64_t> locked_for;
        uint64_t expected;
    };
    // The last unlocked reading, 100, plus the time locked is the least the result can be: 600 s
    // locked gives 700. A larger reading wins, as 900 does over 701.
    const std::vector<Step> steps = {
        {100, std::nullopt, 100}, {101, 0, 101}, {0, 1, 101}, {0, 600, 700}, {900, 601, 900}, {0, std::nullopt, 0}};
    for (const auto& step : steps) EXPECT_EQ(idle.reading(step.reading, step.locked_for), step.expected);
}

}  // namespace
}  // namespace calmora
