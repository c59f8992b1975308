#pragma once
// The timer as scripts and status bars read it: the figures of the D-Bus
// interface com.calmora.App1, and the one line `calmora --status` prints.

#include <cstdint>
#include <string>

#include "db/logical_phase.h"
#include "db/phase_log.h"
#include "engine/timer_state.h"

namespace calmora {

struct AppStatus {
    LogicalPhase phase = LogicalPhase::Active;
    uint64_t seconds = 0;  // left of the session; in overtime or a break, its seconds so far
    uint64_t session_secs = 0;
    uint64_t idle_threshold_secs = 0;
    int64_t paused_until = 0;  // Unix seconds; 0 when not paused
    Stats today;
    bool halted = false;
    bool operator==(const AppStatus&) const = default;
};

AppStatus app_status(const Snapshot& snap, const Stats& today);

// "Focus — 12 min left", "Overtime — 3 min", "Break — 4 min", as the tray's
// title; "Stopped — no idle source" on a stopped timer.
std::string phase_title(LogicalPhase phase, uint64_t seconds, bool halted);

// The title, or "Paused until 14:30" while reminders are paused.
std::string status_line(const AppStatus& status, int64_t now);

// The local midnight that began the day of `now`.
int64_t local_midnight(int64_t now);

}  // namespace calmora
