#pragma once
// What happened to the break window at one moment, as the history shows it.

#include <cstdint>
#include <optional>
#include <string>

namespace calmora {

struct BreakWindowEvent {
    int64_t at = 0;
    // "shown", "postponed", "dismissed" or "break"; "eye_break" (one sent)
    // and "eye_break_idle" (one taken by looking away) for the eye breaks
    std::string event;
    std::optional<int64_t> minutes;  // how long a postponement was for
};

}  // namespace calmora
