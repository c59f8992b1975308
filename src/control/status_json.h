#pragma once
// `calmora --status --json`: one line of JSON in the shape of waybar's
// custom module, which polybar and i3blocks scripts read as easily.

#include <cstdint>
#include <string>

#include "engine/app_status.h"

namespace calmora {

// "text" (the status line), "tooltip" (the phase, the pause, today's
// totals), "class" and "alt" ("focus", "overtime", "break", "paused" or
// "stopped", for styles and icons), "percentage" (of the session gone).
std::string status_json(const AppStatus& status, int64_t now);

}  // namespace calmora
