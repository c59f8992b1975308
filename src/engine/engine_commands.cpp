/*
 * Changes the settings, pause and break state of the shared timer, holding its mutex for each
 * change. Numbers below the allowed range are raised to its lower end rather than refused.
 * Postponing and dismissing also add to `window_events` in the same locked step, so the state and
 * its event appear together.
 */
#include "engine/engine_commands.h"

#include <algorithm>
#include <utility>

#include "base/saturating.h"

namespace calmora {

Snapshot get_state(SharedTimer& timer) {
    std::lock_guard lock(timer.mutex);
    return snapshot(timer.state);
}

Snapshot set_active_duration(SharedTimer& timer, uint64_t minutes) {
    std::lock_guard lock(timer.mutex);
    auto& s = timer.state;
    // 0 minutes gives 60 seconds and 25 gives 1500; the multiplication saturates for huge values.
    s.active_secs = sat_mul<uint64_t>(std::max<uint64_t>(minutes, 1), 60);
    // In another phase `remaining` is left alone, and only the session length changes.
    if (s.phase == Phase::Active) s.remaining = s.active_secs;
    return snapshot(s);
}

Snapshot set_idle_threshold(SharedTimer& timer, uint64_t secs) {
    std::lock_guard lock(timer.mutex);
    timer.state.idle_threshold = std::max<uint64_t>(secs, 5);
    return snapshot(timer.state);
}

void snooze_overtime(SharedTimer& timer, int64_t minutes, int64_t now) {
    // 10 minutes at 1000 gives 1600; a negative number counts as 0, so the reminder is held back
    // no further than `now`.
    const int64_t until = sat_add(now, sat_mul<int64_t>(std::max<int64_t>(minutes, 0), 60));
    std::lock_guard lock(timer.mutex);
    timer.state.snooze_until = until;
    timer.window_events.push_back({now, "postponed", std::max<int64_t>(minutes, 0)});
}

void dismiss_overtime(SharedTimer& timer, int64_t now) {
    std::lock_guard lock(timer.mutex);
    timer.state.dismissed = true;
    timer.window_events.push_back({now, "dismissed", std::nullopt});
}

void break_window_shown(SharedTimer& timer, int64_t now) {
    std::lock_guard lock(timer.mutex);
    timer.window_events.push_back({now, "shown", std::nullopt});
}

void set_hold_breaks(SharedTimer& timer, bool enabled) {
    std::lock_guard lock(timer.mutex);
    timer.hold_breaks = enabled;
}

void set_heads_up(SharedTimer& timer, bool enabled) {
    std::lock_guard lock(timer.mutex);
    timer.heads_up = enabled;
}

void set_eye_breaks(SharedTimer& timer, EyeBreakSettings settings) {
    std::lock_guard lock(timer.mutex);
    timer.eye_breaks = settings.clamped();
}

void set_count_held(SharedTimer& timer, bool enabled) {
    std::lock_guard lock(timer.mutex);
    timer.count_held = enabled;
}

void pause_reminders(SharedTimer& timer, RunningPause pause) {
    std::lock_guard lock(timer.mutex);
    timer.state.pause = pause;
}

bool take_break(SharedTimer& timer) {
    std::lock_guard lock(timer.mutex);
    auto& s = timer.state;
    // Both are needed to refuse: a Break phase without `on_break` still goes through the change
    // below and answers true.
    if (s.halted || (s.phase == Phase::Break && s.on_break)) return false;
    s.phase = Phase::Break;
    s.idle = s.on_break = s.break_taken = true;
    // Cleared so that the break counts from zero and no overtime is carried into it.
    s.overtime = s.break_elapsed = 0;
    return true;
}

bool resume_reminders(SharedTimer& timer) {
    std::lock_guard lock(timer.mutex);
    // Reads and clears the pause in one step; the answer tells whether there was one, even if its
    // end had already passed.
    return std::exchange(timer.state.pause, std::nullopt).has_value();
}

}  // namespace calmora
