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
    switch (logical_phase(snap)) {
        case LogicalPhase::Active:
            // Counted up to the minute: 12:30 left reads "13 min left", the last seconds "1 min left".
            status.icon_name = "calmora-focus-symbolic";
            status.title = log_format("Focus — {} min left", snap.remaining / 60 + (snap.remaining % 60 != 0));
            break;
        case LogicalPhase::Overtime:
            status.icon_name = "calmora-overtime-symbolic";
            status.title = "Overtime — " + spent(snap.overtime);
            break;
        case LogicalPhase::Break:
            status.icon_name = "calmora-break-symbolic";
            status.title = "Break — " + spent(snap.break_elapsed);
            break;
    }
    if (snap.halted) status.title = "Stopped — no idle source";
    if (snap.paused_until) status.paused = "Reminders paused until " + pause_end_text(*snap.paused_until, now);
    if (snap.postponed_until && *snap.postponed_until > now) {
        status.postponed = "Break postponed until " + pause_end_text(*snap.postponed_until, now);
    }
    return status;
}

std::string TrayStatus::details() const {
    if (paused.empty() || postponed.empty()) return paused + postponed;
    return paused + "\n" + postponed;
}

}  // namespace calmora
