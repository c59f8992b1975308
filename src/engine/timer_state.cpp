#include "engine/timer_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/saturating.h"

namespace calmora {

std::string Snapshot::to_json() const {
    nlohmann::ordered_json j;
    // Active or Break only: the pages tell overtime by "onBreak".
    j["phase"] = logical_phase_name(phase == Phase::Active ? LogicalPhase::Active : LogicalPhase::Break);
    j["remaining"] = remaining;
    j["idle"] = idle;
    j["idleSecs"] = idle_secs;
    j["idleThreshold"] = idle_threshold;
    j["activeSecs"] = active_secs;
    j["overtime"] = overtime;
    j["breakElapsed"] = break_elapsed;
    j["onBreak"] = on_break;
    j["halted"] = halted;
    j["pausedUntil"] = paused_until ? nlohmann::ordered_json(*paused_until) : nlohmann::ordered_json(nullptr);
    j["postponedUntil"] = postponed_until ? nlohmann::ordered_json(*postponed_until) : nlohmann::ordered_json(nullptr);
    return j.dump();
}

// A break is recognised only once the idle time reaches the threshold, but
// it began at the last input: the seconds since then move from the phase
// before it to the break, as far as that phase counted them.
static uint64_t gone_for(uint64_t reading, uint64_t counted) { return std::min(reading, counted); }

static bool step_break(TimerState& s, uint64_t reading, bool away) {
    // A break asked for goes on until input comes after it began: the
    // reading then falls behind the seconds the break has run. Input in its
    // first second (the key that asked for it) does not end it.
    if (s.break_taken && reading >= s.break_elapsed) away = true;
    if (away && !s.on_break) {
        const uint64_t back = gone_for(reading, s.overtime);
        s.overtime -= back;
        s.idle = s.on_break = true;
        s.break_elapsed = back;
    } else if (away) {
        s.idle = true;
        ++s.break_elapsed;
    } else if (s.on_break) {
        // Back from a break: a fresh session, overrides cleared.
        s.remaining = s.active_secs;
        s.phase = Phase::Active;
        s.idle = s.on_break = s.dismissed = s.break_taken = false;
        s.snooze_until.reset();
        s.overtime = s.break_elapsed = 0;
    } else {
        s.idle = false;
        ++s.overtime;
    }
    return false;
}

static bool step_active(TimerState& s, uint64_t reading, bool away) {
    if (away) {
        const uint64_t back = gone_for(reading, sat_sub(s.active_secs, s.remaining));
        s.remaining += back;
        s.phase = Phase::Break;
        s.idle = s.on_break = true;
        s.overtime = 0;
        s.break_elapsed = back;
        return true;
    }
    s.idle = false;
    if (s.remaining > 1) {
        --s.remaining;
        return false;
    }
    s.remaining = 0;
    s.phase = Phase::Break;
    s.on_break = false;
    s.overtime = s.break_elapsed = 0;
    return true;
}

bool step(TimerState& state, uint64_t idle_reading) {
    state.idle_secs = idle_reading;
    const bool away = idle_reading >= state.idle_threshold;
    return state.phase == Phase::Break ? step_break(state, idle_reading, away) : step_active(state, idle_reading, away);
}

bool sleep_away(TimerState& s, uint64_t slept) {
    s.idle = true;
    if (s.phase == Phase::Break && s.on_break) {
        s.break_elapsed = sat_add(s.break_elapsed, slept);
        return false;
    }
    s.phase = Phase::Break;
    s.on_break = true;
    s.overtime = 0;
    s.break_elapsed = slept;
    return true;
}

// A postponement holds only the overtime it was chosen in; dismissed, the
// reminder waits for the next break anyway.
Snapshot snapshot(const TimerState& s) {
    const bool overtime = s.phase == Phase::Break && !s.on_break;
    const auto postponed = overtime && !s.dismissed ? s.snooze_until : std::nullopt;
    const auto paused_until = s.pause ? std::optional(s.pause->until) : std::nullopt;
    return Snapshot{s.phase,    s.remaining,     s.idle,     s.idle_secs, s.idle_threshold, s.active_secs,
                    s.overtime, s.break_elapsed, s.on_break, s.halted,    paused_until,     postponed};
}

LogicalPhase logical_phase(const Snapshot& snap) {
    if (snap.phase == Phase::Active) return LogicalPhase::Active;
    return snap.on_break ? LogicalPhase::Break : LogicalPhase::Overtime;
}

}  // namespace calmora
