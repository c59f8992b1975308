#pragma once
// The engine's one timer record and the phase rules that advance it once a
// second. Every caller holds `SharedTimer::mutex` around `step` and `snapshot`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/break_window_event.h"
#include "db/logical_phase.h"
#include "engine/eye_breaks.h"
#include "engine/reminder_pause.h"

namespace calmora {

// The timer's settings until the person's own are read: the only place
// their defaults are written.
inline constexpr uint64_t kDefaultSessionMinutes = 45;
inline constexpr uint64_t kDefaultIdleThresholdSecs = 180;
inline constexpr bool kDefaultHoldBreaks = true;
inline constexpr bool kDefaultHeadsUp = true;
inline constexpr bool kDefaultCountHeld = true;

// Overtime is Break before the person goes away (`on_break` false).
enum class Phase { Active, Break };

struct TimerState {
    std::optional<int64_t> snooze_until;
    uint64_t remaining = kDefaultSessionMinutes * 60;
    uint64_t idle_secs = 0;
    uint64_t idle_threshold = kDefaultIdleThresholdSecs;
    uint64_t active_secs = kDefaultSessionMinutes * 60;
    uint64_t overtime = 0;
    uint64_t break_elapsed = 0;
    Phase phase = Phase::Active;
    bool idle = false;
    bool on_break = false;
    bool dismissed = false;
    bool halted = false;  // no idle source works: the timer stands still
    bool break_taken = false;  // the break was asked for, not stepped away into
    // Reminders are paused.
    std::optional<RunningPause> pause;
};

struct Snapshot {
    Phase phase = Phase::Active;
    uint64_t remaining = 0;
    bool idle = false;
    uint64_t idle_secs = 0;
    uint64_t idle_threshold = 0;
    uint64_t active_secs = 0;
    uint64_t overtime = 0;
    uint64_t break_elapsed = 0;
    bool on_break = false;
    bool halted = false;
    // Reminders are paused until this wall-clock second.
    std::optional<int64_t> paused_until;
    // In overtime, the break window's reminder is postponed until this
    // wall-clock second ("+10 min").
    std::optional<int64_t> postponed_until;

    // The members in the fixed order the pages rely on.
    std::string to_json() const;
};

// The timer record shared by the ticker and the commands.
struct SharedTimer {
    std::mutex mutex;
    TimerState state;
    // What the break window's buttons did, and each time it was shown, for
    // the ticker to log.
    std::vector<BreakWindowEvent> window_events;
    // The person's choice: the break window waits during full screen and
    // Do Not Disturb.
    bool hold_breaks = kDefaultHoldBreaks;
    // The person's choice: a notification a minute before a session runs out.
    bool heads_up = kDefaultHeadsUp;
    // The person's choice: time an application keeps the screen awake (a
    // film, a call, a presentation) is screen time, not idle time.
    bool count_held = kDefaultCountHeld;
    // The person's choice: short eye breaks inside a session.
    EyeBreakSettings eye_breaks;
};

// One second of the phase rules; true exactly when it moved Active -> Break.
// A break, once recognised, is counted from the last input: the reading's
// seconds move from the session or the overtime to `break_elapsed`.
bool step(TimerState& state, uint64_t idle_reading);

// A sleep at least as long as the idle threshold: the person was away all
// along, so a break begins with the sleep (or the break in progress goes on
// with it in). No break window opens for it. True when it ended a session
// or overtime.
bool sleep_away(TimerState& state, uint64_t slept);

Snapshot snapshot(const TimerState& state);

LogicalPhase logical_phase(const Snapshot& snap);

}  // namespace calmora
