/*
 * Turns a timer snapshot and today's totals into status figures and a line of text. app_status
 * picks the seconds that fit the phase, and phase_title and status_line put them into words. A
 * stopped timer is named ahead of a pause, and a pause ahead of the phase.
 */
#include "engine/app_status.h"

#include <ctime>

#include "base/log.h"
#include "engine/reminder_pause.h"

namespace calmora {

namespace {

// Time spent, in whole minutes; the first minute says so rather than "0 min".
std::string spent(uint64_t secs) {
    // 59 seconds read "under 1 min", 60 to 119 read "1 min": time spent is rounded down, unlike
    // the time left.
    if (secs < 60) return "under 1 min";
    return log_format("{} min", secs / 60);
}

}  // namespace

AppStatus app_status(const Snapshot& snap, const Stats& today) {
    const auto phase = logical_phase(snap);
    const uint64_t seconds = phase == LogicalPhase::Active     ? snap.remaining
                             : phase == LogicalPhase::Overtime ? snap.overtime
                                                               : snap.break_elapsed;
    return {phase, seconds, snap.active_secs, snap.idle_threshold, snap.paused_until.value_or(0), today, snap.halted};
}

std::string phase_title(LogicalPhase phase, uint64_t seconds, bool halted) {
    if (halted) return "Stopped — no idle source";
    switch (phase) {
        case LogicalPhase::Active:
            // Counted up to the minute: 12:30 left reads "13 min left", the last seconds "1 min left".
            return log_format("Focus — {} min left", seconds / 60 + (seconds % 60 != 0));
        case LogicalPhase::Overtime: return "Overtime — " + spent(seconds);
        case LogicalPhase::Break: break;
    }
    return "Break — " + spent(seconds);
}

std::string status_line(const AppStatus& status, int64_t now) {
    if (status.paused_until > 0 && !status.halted) return "Paused until " + pause_end_text(status.paused_until, now);
    return phase_title(status.phase, status.seconds, status.halted);
}

int64_t local_midnight(int64_t now) {
    const auto time = static_cast<std::time_t>(now);
    std::tm at{};
    localtime_r(&time, &at);
    at.tm_hour = at.tm_min = at.tm_sec = 0;
    // Lets mktime work out whether summer time applied at midnight itself. On a day the clocks
    // change, the flag of `now` could put the result an hour off.
    at.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&at));
}

}  // namespace calmora
