/*
 * Turns an AppStatus and the current time into one JSON object for a status bar. The text comes
 * from the shared status line, while the helpers here derive the tooltip, the style class and the
 * progress from the same status.
 */
#include "control/status_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/log.h"
#include "base/saturating.h"
#include "engine/reminder_pause.h"

namespace calmora {

namespace {

// As the main window writes durations: 59s, then whole minutes, then 1h 0m.
std::string duration(int64_t secs) {
    // Negative input shows as 0s. Units are cut, not rounded: 3599 gives 59m and 3725 gives 1h 2m.
    secs = std::max<int64_t>(secs, 0);
    if (secs >= 3600) return log_format("{}h {}m", secs / 3600, secs % 3600 / 60);
    if (secs >= 60) return log_format("{}m", secs / 60);
    return log_format("{}s", secs);
}

// The order decides: stopped hides a pause, and a pause hides the phase.
std::string kind(const AppStatus& status) {
    if (status.halted) return "stopped";
    if (status.paused_until > 0) return "paused";
    return status.phase == LogicalPhase::Active ? "focus" : std::string(logical_phase_name(status.phase));
}

int percentage(const AppStatus& status) {
    if (status.phase != LogicalPhase::Active) return status.phase == LogicalPhase::Overtime ? 100 : 0;
    if (status.session_secs == 0) return 0;
    // Capping the time left at the session length keeps the unsigned subtraction from wrapping.
    // With 300 of 1500 seconds left, 1200 are gone and the result is 80.
    const uint64_t gone = status.session_secs - std::min(status.seconds, status.session_secs);
    return static_cast<int>(gone * 100 / status.session_secs);
}

std::string tooltip(const AppStatus& status, int64_t now) {
    std::string text = phase_title(status.phase, status.seconds, status.halted);
    if (status.paused_until > 0) text += "\nReminders paused until " + pause_end_text(status.paused_until, now);
    text += log_format("\nToday: {} of screen time, {} of breaks",
                       duration(sat_add(status.today.active_secs, status.today.overtime_secs)),
                       duration(status.today.break_secs));
    return text;
}

}  // namespace

std::string status_json(const AppStatus& status, int64_t now) {
    nlohmann::ordered_json json;
    json["text"] = status_line(status, now);
    json["tooltip"] = tooltip(status, now);
    json["class"] = kind(status);
    json["percentage"] = percentage(status);
    json["alt"] = kind(status);
    // Without an indent argument dump writes a single line, and the tooltip's line breaks become
    // \n escapes.
    return json.dump();
}

}  // namespace calmora
