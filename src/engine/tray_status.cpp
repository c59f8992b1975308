#include "engine/tray_status.h"

#include "base/log.h"
#include "engine/reminder_pause.h"

namespace calmora {

namespace {

// Time spent, in whole minutes; the first minute says so rather than "0 min".
std::string spent(uint64_t secs) {
    if (secs < 60) return "under 1 min";
    return log_format("{} min", secs / 60);
}

}  // namespace

TrayStatus tray_status(const Snapshot& snap, int64_t now) {
    TrayStatus status;
    const auto phase = logical_phase(snap);
    if (phase == "active") {
        // Counted up to the minute: 12:30 left reads "13 min left", the last seconds "1 min left".
        status.icon_name = "calmora-focus-symbolic";
        status.title = log_format("Focus — {} min left", snap.remaining / 60 + (snap.remaining % 60 != 0));
    } else if (phase == "overtime") {
        status.icon_name = "calmora-overtime-symbolic";
        status.title = "Overtime — " + spent(snap.overtime);
    } else {
        status.icon_name = "calmora-break-symbolic";
        status.title = "Break — " + spent(snap.break_elapsed);
    }
    if (snap.halted) status.title = "Stopped — no idle source";
    if (snap.paused_until) status.paused = "Reminders paused until " + pause_end_text(*snap.paused_until, now);
    return status;
}

}  // namespace calmora
