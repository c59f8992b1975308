#pragma once
// Phases as stretches of wall-clock seconds, for the totals that count a
// phase not (yet) in the log: the one in progress, or the part of a row
// that falls in a day.

#include <cstdint>
#include <optional>

#include "db/logical_phase.h"

namespace calmora {

struct PhaseSpan {
    LogicalPhase phase = LogicalPhase::Active;
    int64_t started = 0;
    int64_t ended = 0;
    bool operator==(const PhaseSpan&) const = default;
};

struct PhaseInProgress {
    LogicalPhase phase = LogicalPhase::Active;
    int64_t started = 0;
    // Its row, when written ahead of a sleep: the row that ends it moves that
    // row's end instead of adding another.
    std::optional<int64_t> row_id;
};

}  // namespace calmora
