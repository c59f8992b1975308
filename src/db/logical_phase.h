#pragma once
// The phase as the person lives it: a session, the overtime after it runs
// out, or a break. The phase log stores it by name, and the pages and the
// log lines read the same names.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/enum_named.h"

namespace calmora {

enum class LogicalPhase { Active, Overtime, Break };

// The names in the phase log's rows, in the order of LogicalPhase.
inline constexpr std::array<std::string_view, 3> kLogicalPhaseNames{"active", "overtime", "break"};

constexpr std::string_view logical_phase_name(LogicalPhase phase) {
    return kLogicalPhaseNames[static_cast<std::size_t>(phase)];
}

inline std::optional<LogicalPhase> logical_phase_named(std::string_view name) {
    return enum_named<LogicalPhase>(kLogicalPhaseNames, name);
}

}  // namespace calmora
