#pragma once
// What the tray icon shows of the timer: the phase's icon, and the phase
// with its time in whole minutes, so that it changes once a minute at most.

#include <cstdint>
#include <string>

#include "engine/timer_state.h"

namespace calmora {

struct TrayStatus {
    std::string icon_name;  // "calmora-focus-symbolic", "calmora-overtime-symbolic", "calmora-break-symbolic"
    std::string title;      // "Focus — 12 min left", "Overtime — 3 min", "Break — 4 min"
    std::string paused;     // "Reminders paused until 14:30", or empty
    std::string postponed;  // "Break postponed until 14:32", or empty
    bool operator==(const TrayStatus&) const = default;

    // The tooltip's lines under the title: the pause, the postponement.
    std::string details() const;
};

TrayStatus tray_status(const Snapshot& snap, int64_t now);

}  // namespace calmora
