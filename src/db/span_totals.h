#pragma once
// Totals of the rows that started in a span of the phase log. The quarters
// of an hour the span covers whole are read from their sums, the rest (less
// than a quarter at either end) from the rows: a span as wide as the whole
// log costs no more than the quarters it holds.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "db/phase_log.h"

namespace calmora {

class SpanTotals {
public:
    // A log without the quarters (an older version's, opened read-only) is
    // summed row by row.
    static std::expected<SpanTotals, std::string> prepare(PhaseLog& log);

    // The rows that started from `first` to `last`, both included.
    std::expected<Stats, std::string> between(int64_t first, int64_t last);

private:
    SpanTotals(PhaseLog& log, StatementPtr rows, std::optional<StatementPtr> quarters)
        : log_(&log), rows_(std::move(rows)), quarters_(std::move(quarters)) {}
    std::expected<void, std::string> add(sqlite3_stmt* s, int64_t first, int64_t last, Stats& totals);

    PhaseLog* log_;
    StatementPtr rows_;
    std::optional<StatementPtr> quarters_;
};

}  // namespace calmora
