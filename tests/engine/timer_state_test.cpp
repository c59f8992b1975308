/*
 * Checks the timer as plain state: step() takes a state and the seconds since the last input,
 * changes the state in place and returns a bool, and snapshot() turns the result into what is
 * shown. No clock or thread is involved, so each tick is one explicit call. The helpers build a
 * state in a session, in overtime or on a break, with a threshold of 10 and a session of 600
 * seconds to keep the sums small. Overtime and break share Phase::Break and differ by on_break.
 */
#include "engine/timer_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace calmora {
namespace {

// The default of 100 remaining means 500 of the 600 seconds are used, which leaves room for idle
// time to be handed back without exceeding a full session.
TimerState active(uint64_t remaining = 100) {
    TimerState s;
    s.idle_threshold = 10;
    s.active_secs = 600;
    s.remaining = remaining;
    return s;
}

// Nothing remains and on_break keeps its default, which is what makes Phase::Break count as
// overtime here.
TimerState overtime(uint64_t count = 7) {
    auto s = active(0);
    s.phase = Phase::Break;
    s.overtime = count;
    return s;
}

// The 42 seconds left over show that a break keeps remaining as it was, until the return to work
// replaces it with a full 600.
TimerState on_break(uint64_t elapsed = 3) {
    auto s = active(42);
    s.phase = Phase::Break;
    s.idle = s.on_break = true;
    s.break_elapsed = elapsed;
    return s;
}

// Pins the defaults, the key order and the use of null for unset times, since the whole string is
// compared.
TEST(TimerState, InitialSnapshotJson) {
    EXPECT_EQ(snapshot(TimerState{}).to_json(),
              R"({"phase":"active","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":180,)"
              R"("activeSecs":2700,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,)"
              R"("postponedUntil":null})");
}

struct Transition {
    const char* name;
    TimerState from;
    uint64_t reading;
    // What step() returns. In this table it is true just where the active phase ends, into a break
    // or into overtime; going from overtime to a break, or from a break to a session, gives false.
    bool result;
    std::string json;  // snapshot after the step
    LogicalPhase logical;
};

// Idle time before the threshold is credited back. With 100 left and a reading of 10, the break
// starts at 10 elapsed and remaining rises to 110. With all 600 left, a reading of 30 reaches back
// before the session, so nothing is credited and the break starts at 0. Overtime works alike: 100
// with a reading of 12 splits into 88 and 12, while 7 with a reading of 50 gives 0 and a break of
// 7, never more than the overtime there was.
TEST(TimerState, TransitionTable) {
    const std::vector<Transition> cases = {
        {"active, away at exactly the threshold: the break began at the last input", active(), 10, true,
         R"({"phase":"break","remaining":110,"idle":true,"idleSecs":10,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":10,"onBreak":true,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Break},
        {"active, away since before the session began: the break begins now", active(600), 30, true,
         R"({"phase":"break","remaining":600,"idle":true,"idleSecs":30,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":true,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Break},
        {"active, one below the threshold counts down", active(), 9, false,
         R"({"phase":"active","remaining":99,"idle":false,"idleSecs":9,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Active},
        {"active, remaining 2 counts down to 1", active(2), 0, false,
         R"({"phase":"active","remaining":1,"idle":false,"idleSecs":0,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Active},
        {"active, remaining 1 runs out into overtime", active(1), 0, true,
         R"({"phase":"break","remaining":0,"idle":false,"idleSecs":0,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Overtime},
        {"active, remaining 0 also runs out", active(0), 3, true,
         R"({"phase":"break","remaining":0,"idle":false,"idleSecs":3,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Overtime},
        {"overtime, not away counts overtime", overtime(), 2, false,
         R"({"phase":"break","remaining":0,"idle":false,"idleSecs":2,"idleThreshold":10,"activeSecs":600,"overtime":8,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Overtime},
        {"overtime, away becomes a break from the last input", overtime(100), 12, false,
         R"({"phase":"break","remaining":0,"idle":true,"idleSecs":12,"idleThreshold":10,"activeSecs":600,"overtime":88,"breakElapsed":12,"onBreak":true,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Break},
        {"overtime, away since before it began: all of it was the break", overtime(), 50, false,
         R"({"phase":"break","remaining":0,"idle":true,"idleSecs":50,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":7,"onBreak":true,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Break},
        {"break, away counts the break", on_break(), 11, false,
         R"({"phase":"break","remaining":42,"idle":true,"idleSecs":11,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":4,"onBreak":true,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Break},
        {"break, one active second starts a full session", on_break(100000), 0, false,
         R"({"phase":"active","remaining":600,"idle":false,"idleSecs":0,"idleThreshold":10,"activeSecs":600,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})",
         LogicalPhase::Active},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and step() changes its argument, so each runs on a copy.
        auto s = c.from;
        EXPECT_EQ(step(s, c.reading), c.result);
        const auto snap = snapshot(s);
        EXPECT_EQ(snap.to_json(), c.json);
        EXPECT_EQ(logical_phase(snap), c.logical);
    }
}

// Dismissal and snooze belong to one whole cycle: they must outlast both the session's end and the
// move from overtime to a break, and are cleared only when work resumes.
TEST(TimerState, OverridesSurviveUntilReturnFromBreak) {
    auto s = active(1);
    s.dismissed = true;
    s.snooze_until = 1234;
    EXPECT_TRUE(step(s, 0));  // into overtime
    EXPECT_TRUE(s.dismissed);
    // False although the state changes, because the active phase had already ended on the step
    // before.
    EXPECT_FALSE(step(s, 10));  // overtime -> break
    EXPECT_TRUE(s.dismissed);
    EXPECT_EQ(s.snooze_until, 1234);
    EXPECT_FALSE(step(s, 0));  // back
    EXPECT_FALSE(s.dismissed);
    EXPECT_FALSE(s.snooze_until.has_value());
}

// The snapshot shows a postponement only in the overtime it holds back.
TEST(TimerState, SnapshotShowsAPostponementOnlyInItsOvertime) {
    // Takes the state by value, so every case gets its own copy with the snooze set.
    auto snoozed = [](TimerState s) {
        s.snooze_until = 1234;
        return s;
    };
    // The snooze time stays in the state; dismissing only keeps it out of the snapshot.
    auto dismissed = snoozed(overtime());
    dismissed.dismissed = true;
    const struct {
        const char* what;
        TimerState state;
        std::optional<int64_t> postponed;
    } cases[] = {
        {"overtime, postponed", snoozed(overtime()), 1234},
        {"overtime, not postponed", overtime(), std::nullopt},
        {"overtime, postponed and then dismissed", dismissed, std::nullopt},
        {"a break after a postponement", snoozed(on_break()), std::nullopt},
        {"a session", snoozed(active()), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(snapshot(c.state).postponed_until, c.postponed);
    }
    // The closing brace in the pattern also fixes the key as the last one, with its value written
    // as a bare number.
    EXPECT_NE(snapshot(snoozed(overtime())).to_json().find(R"("postponedUntil":1234})"), std::string::npos);
}

TEST(TimerState, FirstTickCounters) {
    // From active, a break shows the seconds since the last input on its
    // first tick and one more on the next.
    auto s = active();
    // A reading of 10 meets the threshold exactly, so the break opens at 10 rather than at 0 or 1.
    step(s, 10);
    EXPECT_EQ(s.break_elapsed, 10u);
    step(s, 11);
    EXPECT_EQ(s.break_elapsed, 11u);

    // Remaining 1 -> overtime with 0 counted; the next tick shows 1.
    auto o = active(1);
    // The step that ends the session does not count as overtime itself; counting starts with the
    // step after it.
    step(o, 0);
    EXPECT_EQ(o.overtime, 0u);
    step(o, 0);
    EXPECT_EQ(o.overtime, 1u);
}

// The phase is looked at first, and on_break matters only within Phase::Break.
TEST(TimerState, LogicalPhaseReadsPhaseAndOnBreak) {
    Snapshot snap;
    snap.phase = Phase::Active;
    snap.on_break = true;  // ignored while active
    EXPECT_EQ(logical_phase(snap), LogicalPhase::Active);
    snap.phase = Phase::Break;
    EXPECT_EQ(logical_phase(snap), LogicalPhase::Break);
    snap.on_break = false;
    EXPECT_EQ(logical_phase(snap), LogicalPhase::Overtime);
}

}  // namespace
}  // namespace calmora
