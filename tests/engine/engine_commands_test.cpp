/*
 * Checks the commands that change a running timer: session length, idle threshold, a break asked
 * for, and the snoozing or dismissal of overtime. Each works on a SharedTimer in place, and the
 * last two also add an entry to its window_events. Where an effect shows only as time passes, the
 * tests call step once for each second with the idle reading of that second, then look at the
 * state or at a snapshot of it.
 */
#include "engine/engine_commands.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace calmora {
namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Zero minutes count as one. kU64Max / 60 is the largest number of minutes whose seconds still
// fit, ending 15 below the maximum; one minute more would wrap around to a tiny session, so the
// result stays at the maximum instead.
TEST(EngineCommands, ActiveDurationClampsAndSaturates) {
    const struct {
        uint64_t minutes;
        uint64_t secs;
    } cases[] = {{0, 60}, {1, 60}, {45, 2700}, {kU64Max / 60, (kU64Max / 60) * 60}, {kU64Max / 60 + 1, kU64Max},
                 {kU64Max, kU64Max}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        SharedTimer timer;
        const auto snap = set_active_duration(timer, c.minutes);
        EXPECT_EQ(snap.active_secs, c.secs);
        EXPECT_EQ(snap.remaining, c.secs);
    }
}

TEST(EngineCommands, ActiveDurationRestartsOnlyActiveSessions) {
    SharedTimer timer;
    timer.state.remaining = 100;
    EXPECT_EQ(set_active_duration(timer, 45).remaining, 2700u);  // same length still restarts

    // On a break the new length is stored for later, but remaining stays at 0: filling it here
    // would disturb the break under way.
    timer.state.phase = Phase::Break;
    timer.state.remaining = 0;
    const auto snap = set_active_duration(timer, 10);
    EXPECT_EQ(snap.active_secs, 600u);
    EXPECT_EQ(snap.remaining, 0u);
    EXPECT_EQ(snap.phase, Phase::Break);
}

// A break asked for: it goes on while no input comes after it began (the
// reading keeps up with the break's seconds), and the first input after
// that starts a fresh session, as the return from any break.
TEST(EngineCommands, ATakenBreakLastsUntilInputAfterItBegan) {
    const struct {
        const char* name;
        bool from_overtime;
        // The idle seconds given to successive steps. By the third step two seconds of the break
        // have passed, so the reading of 1 in FromOvertimeThenBack means input after the break
        // began, while 7 in FromOvertime does not.
        std::vector<uint64_t> readings;
        LogicalPhase after;
        // Grows by one with each step spent on the break, so four readings without new input give
        // 4, and is 0 once a session has started.
        uint64_t break_elapsed;
    } cases[] = {
        {"NoInput", false, {0, 1, 2, 3}, LogicalPhase::Break, 4},
        {"NoInputSinceLongBefore", false, {40, 41, 42}, LogicalPhase::Break, 3},
        {"TheAskingKeyInItsFirstSecond", false, {0, 1}, LogicalPhase::Break, 2},
        {"InputAfterItBegan", false, {0, 1, 2, 3, 0}, LogicalPhase::Active, 0},
        {"TypingOnAfterAsking", false, {0, 0}, LogicalPhase::Active, 0},
        {"PastTheThresholdThenBack", false, {0, 1, 200, 201, 0}, LogicalPhase::Active, 0},
        {"FromOvertime", true, {5, 6, 7}, LogicalPhase::Break, 3},
        {"FromOvertimeThenBack", true, {5, 6, 1}, LogicalPhase::Active, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedTimer timer;
        timer.state.remaining = 600;
        if (c.from_overtime) {
            // With one second left, stepping with fresh input runs the session out into overtime
            // instead of a break.
            timer.state.remaining = 1;
            step(timer.state, 0);
            step(timer.state, 0);
            ASSERT_EQ(logical_phase(snapshot(timer.state)), LogicalPhase::Overtime);
        }
        ASSERT_TRUE(take_break(timer));
        EXPECT_EQ(logical_phase(snapshot(timer.state)), LogicalPhase::Break);
        EXPECT_EQ(timer.state.overtime, 0u);
        for (const auto reading : c.readings) EXPECT_FALSE(step(timer.state, reading));
        const auto snap = snapshot(timer.state);
        EXPECT_EQ(logical_phase(snap), c.after);
        EXPECT_EQ(snap.break_elapsed, c.break_elapsed);
        if (c.after == LogicalPhase::Active) {
            EXPECT_EQ(snap.remaining, snap.active_secs);  // a fresh session
        }
    }
}

TEST(EngineCommands, NoBreakIsTakenOnABreakOrAStoppedTimer) {
    SharedTimer on_break;
    step(on_break.state, 500);  // away past the threshold
    // Comparing the whole snapshot as JSON shows that a refused request leaves every value in it
    // as it was, not just the phase.
    const auto before = snapshot(on_break.state).to_json();
    EXPECT_FALSE(take_break(on_break));
    EXPECT_EQ(snapshot(on_break.state).to_json(), before);

    SharedTimer halted;
    halted.state.halted = true;
    EXPECT_FALSE(take_break(halted));
    EXPECT_EQ(logical_phase(snapshot(halted.state)), LogicalPhase::Active);
}

TEST(EngineCommands, IdleThresholdHasFloorOfFive) {
    const struct {
        uint64_t in, out;
    } cases[] = {{0, 5}, {3, 5}, {5, 5}, {6, 6}, {kU64Max, kU64Max}};
    for (const auto& c : cases) {
        SharedTimer timer;
        EXPECT_EQ(set_idle_threshold(timer, c.in).idle_threshold, c.out) << c.in;
    }
}

// Ten minutes from 1000 is 1000 + 600 = 1600, and negative minutes count as 0. The product and the
// sum are each held at the maximum: in the last case the seconds still fit, and only adding them
// to now would overflow.
TEST(EngineCommands, SnoozeClampsNegativeAndSaturates) {
    const struct {
        int64_t minutes, now, until;
    } cases[] = {{10, 1000, 1600},
                 {0, 1000, 1000},
                 {-5, 1000, 1000},
                 {std::numeric_limits<int64_t>::min(), 1000, 1000},
                 {kI64Max, 1000, kI64Max},
                 {kI64Max / 60, kI64Max - 10, kI64Max}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        SharedTimer timer;
        // An old value that no case expects, so a command that left it alone would fail even where
        // the snooze is zero minutes long.
        timer.state.snooze_until = 5;
        snooze_overtime(timer, c.minutes, c.now);
        EXPECT_EQ(timer.state.snooze_until, c.until);
        ASSERT_EQ(timer.window_events.size(), 1u);  // kept for the history
        EXPECT_EQ(timer.window_events[0].event, "postponed");
        EXPECT_EQ(timer.window_events[0].minutes, std::max<int64_t>(c.minutes, 0));
        EXPECT_EQ(timer.window_events[0].at, c.now);
    }
}

TEST(EngineCommands, DismissHoldsUntilBreakEnds) {
    SharedTimer timer;
    dismiss_overtime(timer, 1000);
    EXPECT_TRUE(timer.state.dismissed);
    ASSERT_EQ(timer.window_events.size(), 1u);
    EXPECT_EQ(timer.window_events[0].event, "dismissed");
    EXPECT_EQ(timer.window_events[0].at, 1000);
    auto& s = timer.state;
    // A reading equal to the threshold already starts the break, so the 10 below is enough.
    s.idle_threshold = 10;
    s.remaining = 1;
    step(s, 0);   // overtime
    step(s, 10);  // break
    EXPECT_TRUE(s.dismissed);
    step(s, 0);  // back: the next overtime reminds again
    EXPECT_FALSE(s.dismissed);
}

}  // namespace
}  // namespace calmora
