/*
 * Turns a timer snapshot and the current wall-clock second into the texts and icon name the tray
 * shows, going through `app_status` for the phase and its seconds; `details` then joins the two
 * optional lines.
 */
#include "engine/tray_status.h"

#include "engine/app_status.h"
#include "engine/reminder_pause.h"

namespace calmora {

TrayStatus tray_status(const Snapshot& snap, int64_t now) {
    TrayStatus status;
    const auto status_now = app_status(snap, {});
    status.title = phase_title(status_now.phase, status_now.seconds, snap.halted);
    switch (status_now.phase) {
        case LogicalPhase::Active: status.icon_name = "calmora-focus-symbolic"; break;
        case LogicalPhase::Overtime: status.icon_name = "calmora-overtime-symbolic"; break;
        case LogicalPhase::Break: status.icon_name = "calmora-break-symbolic"; break;
    }
    if (snap.paused_until) status.paused = "Reminders paused until " + pause_end_text(*snap.paused_until, now);
    // `snapshot` copies the postponement without looking at the clock, so one that has run out is
    // dropped here.
    if (snap.postponed_until && *snap.postponed_until > now) {
        status.postponed = "Break postponed until " + pause_end_text(*snap.postponed_until, now);
    }
    return status;
}

std::string TrayStatus::details() const {
    // With one text empty, joining gives the other without a stray newline.
    if (paused.empty() || postponed.empty()) return paused + postponed;
    return paused + "\n" + postponed;
}

}  // namespace calmora
