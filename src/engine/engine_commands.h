#pragma once
// The commands that read and change the shared timer. Each takes the timer
// lock for its few field operations; a returned snapshot shows the state
// right after the change.

#include <cstdint>

#include "engine/timer_state.h"

namespace calmora {

Snapshot get_state(SharedTimer& timer);

// Session length of max(minutes, 1) minutes; restarts an active session.
Snapshot set_active_duration(SharedTimer& timer, uint64_t minutes);

// Idle threshold of max(secs, 5) seconds.
Snapshot set_idle_threshold(SharedTimer& timer, uint64_t secs);

// Holds back the overtime reminder until `now` + max(minutes, 0) minutes.
// Both are kept as break-window events of `now`.
void snooze_overtime(SharedTimer& timer, int64_t minutes, int64_t now);

// Holds back the overtime reminder until the next break has ended.
void dismiss_overtime(SharedTimer& timer, int64_t now);

// The break window has just been shown, as its process says: kept as a
// break-window event of `now` for the ticker, which logs the first showing
// of each overtime reminder it asked for and no other.
void break_window_shown(SharedTimer& timer, int64_t now);

// Whether the break window waits while the desktop is in full screen or Do
// Not Disturb.
void set_hold_breaks(SharedTimer& timer, bool enabled);

// Whether a notification comes a minute before a session runs out.
void set_heads_up(SharedTimer& timer, bool enabled);

// Whether eye breaks come, how often and for how long (clamped to their ranges).
void set_eye_breaks(SharedTimer& timer, EyeBreakSettings settings);

// Whether time an application keeps the screen awake counts as screen time.
void set_count_held(SharedTimer& timer, bool enabled);

// Ends the session, or its overtime, now as a break begins, as if the person
// had stepped away; no break window opens for it. The break lasts until
// input comes after it began, and past the idle threshold as any break.
// False, changing nothing, on a break already or a stopped timer.
bool take_break(SharedTimer& timer);

// Holds the break window and the heads-up until the pause ends; the timer
// goes on. Resuming ends the pause at once, true when there was one.
void pause_reminders(SharedTimer& timer, RunningPause pause);
bool resume_reminders(SharedTimer& timer);

}  // namespace calmora
