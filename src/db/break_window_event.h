#pragma once
// What happened to the break window at one moment, as the history shows it.

#include <cstdint>
#include <optional>
#include <string>

namespace calmora {

struct BreakWindowEvent {
    int64_t at = 0;
    std::string event;               // "shown", "postponed", "dismissed" or "break"
    std::optional<int64_t> minutes;  // how long a postponement was for
};

}  // namespace calmora
