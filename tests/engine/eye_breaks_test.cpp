/*
 * Plays seconds into an EyeBreakClock and checks when it asks for an eye break and when time spent
 * idle counts as one. The table cases go through run, which turns stretches of like seconds into
 * ticks on a new clock and keeps the turns that are not None. The clock carries its count from
 * tick to tick, so the order of stretches matters.
 */
#include "engine/eye_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace calmora {
namespace {

using Turn = EyeBreakTurn;

// A stretch of seconds alike: `idle_from` > 0 makes the reading climb from
// it, one a second, as when the person has looked away.
struct Stretch {
    uint64_t seconds;
    LogicalPhase phase = LogicalPhase::Active;
    uint64_t idle_from = 0;
    bool held = false;
    uint64_t left = 3600;
    uint64_t every_min = 1;
};

struct Case {
    const char* name;
    std::vector<Stretch> stretches;
    std::vector<std::pair<uint64_t, Turn>> turns;  // the second (from 1) and what it brought
};

std::vector<std::pair<uint64_t, Turn>> run(const std::vector<Stretch>& stretches) {
    EyeBreakClock clock;
    std::vector<std::pair<uint64_t, Turn>> turns;
    uint64_t second = 0;
    for (const auto& stretch : stretches) {
        for (uint64_t i = 0; i < stretch.seconds; ++i) {
            // Built anew for each tick, so a stretch can change the interval while the clock keeps
            // its count.
            const EyeBreakSettings settings{true, stretch.every_min, 10};
            const uint64_t reading = stretch.idle_from > 0 ? stretch.idle_from + i : 0;
            const auto turn = clock.tick(settings, {stretch.phase, reading, stretch.left, stretch.held});
            ++second;
            if (turn != Turn::None) turns.emplace_back(second, turn);
        }
    }
    return turns;
}

// Every minute of screen time, for ten seconds.
TEST(EyeBreaks, ComeAfterScreenTimeAndWaitForWhatHoldsThem) {
    // In ALongEnoughIdleStretchIsOneTaken the reading reaches 10 at second 40, which counts as the
    // break. Idling lasts until second 42, and sixty seconds of activity from 43 make the next one
    // due at 102. In DueWhileLookingAwayWaitsForTheReturn the minute is up at 60, but input
    // returns only at 64.
    const Case cases[] = {
        {"DueAfterAMinuteOfActivity", {{130}}, {{60, Turn::Show}, {120, Turn::Show}}},
        {"DueWhileLookingAwayWaitsForTheReturn", {{58}, {5, LogicalPhase::Active, 1}, {3}}, {{64, Turn::Show}}},
        {"ALongEnoughIdleStretchIsOneTaken",
         {{30}, {12, LogicalPhase::Active, 1}, {70}},
         {{40, Turn::TakenByIdle}, {102, Turn::Show}}},
        {"AShortStretchIsScreenTimeStill", {{30}, {5, LogicalPhase::Active, 1}, {30}}, {{60, Turn::Show}}},
        {"ALongBreakStartsAfresh", {{50}, {1, LogicalPhase::Break}, {70}}, {{111, Turn::Show}}},
        {"HeldUntilNoLongerHeld", {{90, LogicalPhase::Active, 0, true}, {2}}, {{91, Turn::Show}}},
        {"NeverInOvertime", {{90, LogicalPhase::Overtime}}, {}},
        {"NeverInTheLastFiveMinutes", {{59}, {60, LogicalPhase::Active, 0, false, 300}}, {}},
        {"ASettingChangedMidSessionCounts", {{90, LogicalPhase::Active, 0, false, 3600, 2}, {1}}, {{91, Turn::Show}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.stretches), c.turns);
    }
}

TEST(EyeBreaks, OffTheyNeverComeAndOnAgainTheyStartAfresh) {
    EyeBreakClock clock;
    const EyeBreakSettings off{false, 1, 10}, on{true, 1, 10};
    const EyeBreakSecond active{LogicalPhase::Active, 0, 3600, false};
    // Had these 200 seconds been counted, a break would be due on the first tick after switching
    // on.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(clock.tick(off, active), Turn::None);
    for (int i = 1; i < 60; ++i) EXPECT_EQ(clock.tick(on, active), Turn::None) << i;
    EXPECT_EQ(clock.tick(on, active), Turn::Show);
}

// The interval is held to 1 to 60 and the length to 10 to 60.
TEST(EyeBreaks, SettingsOutsideTheirRangesAreClamped) {
    EXPECT_EQ((EyeBreakSettings{true, 0, 5}.clamped()), (EyeBreakSettings{true, 1, 10}));
    EXPECT_EQ((EyeBreakSettings{true, 600, 600}.clamped()), (EyeBreakSettings{true, 60, 60}));
    EXPECT_EQ((EyeBreakSettings{}.clamped()), (EyeBreakSettings{false, 20, 20}));
}

}  // namespace
}  // namespace calmora
