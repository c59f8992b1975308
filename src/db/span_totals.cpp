#include "db/span_totals.h"

#include <cmath>
#include <limits>

#include "db/schema.h"

namespace calmora {

namespace {

constexpr const char* kRowTotals =
    "SELECT phase, SUM(duration), COUNT(*) FROM phases WHERE started >= ?1 AND started <= ?2 GROUP BY phase";
// Each quarter's sums, added up here: cheaper than grouping them in SQL.
constexpr const char* kQuarterTotals =
    "SELECT phase, secs, rows FROM phase_quarters WHERE quarter >= ?1 AND quarter <= ?2";

// Where a moment falls in its quarter, from 0 to kQuarterSecs - 1, also before 1970.
int64_t into_quarter(int64_t at) { return (at % kQuarterSecs + kQuarterSecs) % kQuarterSecs; }

// A sum that went past 64 bits is kept by SQLite as a real number: read
// back, it saturates.
int64_t saturated(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) != SQLITE_FLOAT) return sqlite3_column_int64(s, column);
    const double value = sqlite3_column_double(s, column);
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

std::expected<SpanTotals, std::string> SpanTotals::prepare(PhaseLog& log) {
    auto rows = log.prepare(kRowTotals);
    if (!rows) return std::unexpected(rows.error());
    auto quarters = log.prepare(kQuarterTotals);
    return SpanTotals(log, std::move(*rows), quarters ? std::optional(std::move(*quarters)) : std::nullopt);
}

std::expected<Stats, std::string> SpanTotals::between(int64_t first, int64_t last) {
    Stats totals;
    if (first > last) return totals;
    // The first and the last quarter that lie wholly inside.
    const int64_t first_whole = quarter_of(first) + (into_quarter(first) != 0 ? 1 : 0);
    const int64_t last_whole = quarter_of(last) - (into_quarter(last) != kQuarterSecs - 1 ? 1 : 0);
    if (!quarters_ || first_whole > last_whole) {
        if (auto added = add(rows_.get(), first, last, totals); !added) return std::unexpected(added.error());
        return totals;
    }
    // Neither moment below leaves the span, so neither overflows.
    if (into_quarter(first) != 0) {
        if (auto added = add(rows_.get(), first, first_whole * kQuarterSecs - 1, totals); !added)
            return std::unexpected(added.error());
    }
    if (auto added = add(quarters_->get(), first_whole, last_whole, totals); !added)
        return std::unexpected(added.error());
    if (into_quarter(last) != kQuarterSecs - 1) {
        if (auto added = add(rows_.get(), (last_whole + 1) * kQuarterSecs, last, totals); !added)
            return std::unexpected(added.error());
    }
    return totals;
}

std::expected<void, std::string> SpanTotals::add(sqlite3_stmt* s, int64_t first, int64_t last, Stats& totals) {
    sqlite3_reset(s);
    if (sqlite3_bind_int64(s, 1, first) != SQLITE_OK || sqlite3_bind_int64(s, 2, last) != SQLITE_OK)
        return std::unexpected(log_->error_text());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (name) totals.add({name, static_cast<size_t>(sqlite3_column_bytes(s, 0))}, saturated(s, 1), saturated(s, 2));
    }
    if (rc != SQLITE_DONE) return std::unexpected(log_->error_text());
    return {};
}

}  // namespace calmora
