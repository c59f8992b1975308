/*
 * Answers the history's questions with SQL run on a PhaseLog connection the caller passes in, and
 * keeps no state of its own. Reads of one span go through rows_between, which binds the limits,
 * steps through the rows and converts each with a row reader, while daily totals are left to
 * SpanTotals. Errors come back as text, taken from the connection before another statement can
 * replace it.
 */
#include "db/history.h"

#include <algorithm>

#include "base/log.h"
#include "db/span_totals.h"

namespace calmora {

namespace {

// Half-open: a row that started exactly at ?2 belongs to the next span, so neighbouring days never
// share one. The id settles the order of rows with equal starts.
constexpr const char* kPhasesBetween =
    "SELECT phase, started, ended, duration FROM phases WHERE started >= ?1 AND started < ?2"
    " ORDER BY started, id LIMIT ?3";
constexpr const char* kEventsBetween =
    "SELECT at, event, minutes FROM break_window_events WHERE at >= ?1 AND at < ?2 ORDER BY at, id LIMIT ?3";
constexpr const char* kAllPhases = "SELECT phase, started, ended, duration FROM phases ORDER BY started, id";
constexpr const char* kAddEvent = "INSERT INTO break_window_events (at, event, minutes) VALUES (?1, ?2, ?3)";
// One transaction, so the three tables are emptied together or not at all. IMMEDIATE takes the
// write lock at the start instead of at the first DELETE.
constexpr const char* kDeleteAll =
    "BEGIN IMMEDIATE;"
    "DELETE FROM phases;"
    "DELETE FROM phase_quarters;"
    "DELETE FROM break_window_events;"
    "COMMIT;";

std::string text(sqlite3_stmt* s, int column) {
    // The text is fetched before its length, because sqlite3_column_text may convert the value and
    // so change its byte count. NULL becomes an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

// Reads by position, so both queries that use it must select phase, started, ended and duration in
// this order.
LoggedPhase phase_row(sqlite3_stmt* s) {
    return {text(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)};
}

// Steps through a statement bound to [from, to) and at most one row more
// than an answer may hold.
template <typename Row>
std::expected<std::vector<Row>, std::string> rows_between(PhaseLog& log, const char* sql, int64_t from, int64_t to,
                                                          Row (*read)(sqlite3_stmt*)) {
    auto stmt = log.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    // Asking for 5001 rows tells a full answer from an overflowing one: 5000 rows are returned,
    // while a 5001st makes the whole answer an error instead of a silently shortened list.
    if (sqlite3_bind_int64(s, 1, from) != SQLITE_OK || sqlite3_bind_int64(s, 2, to) != SQLITE_OK ||
        sqlite3_bind_int64(s, 3, static_cast<int64_t>(kMaxRows) + 1) != SQLITE_OK)
        return std::unexpected(log.error_text());
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows.push_back(read(s));
    if (rc != SQLITE_DONE) return std::unexpected(log.error_text());
    if (rows.size() > kMaxRows) return std::unexpected(log_format("more than {} rows in that span", kMaxRows));
    return rows;
}

BreakWindowEvent event_row(sqlite3_stmt* s) {
    BreakWindowEvent event{sqlite3_column_int64(s, 0), text(s, 1), std::nullopt};
    // A NULL leaves `minutes` empty, which stays distinct from a stored 0.
    if (sqlite3_column_type(s, 2) == SQLITE_INTEGER) event.minutes = sqlite3_column_int64(s, 2);
    return event;
}

}  // namespace

std::expected<std::vector<Stats>, std::string> totals_between(PhaseLog& log, std::span<const int64_t> boundaries) {
    if (boundaries.size() < 2) return std::unexpected("at least two boundaries are needed");
    if (boundaries.size() > kMaxBoundaries)
        return std::unexpected(log_format("at most {} boundaries in one ask", kMaxBoundaries));
    // Equal neighbours are refused as well as falling ones. With strictly ascending boundaries,
    // subtracting 1 from an upper one below cannot overflow.
    if (std::ranges::adjacent_find(boundaries, std::greater_equal{}) != boundaries.end())
        return std::unexpected("boundaries must ascend");
    auto spans = SpanTotals::prepare(log);
    if (!spans) return std::unexpected(spans.error());
    std::vector<Stats> days;
    for (std::size_t day = 0; day + 1 < boundaries.size(); ++day) {
        // The last moment is passed as part of the span, hence the -1: boundaries 0, 100 and 250
        // give the spans 0 to 99 and 100 to 249, one result fewer than there are boundaries.
        auto totals = spans->between(boundaries[day], boundaries[day + 1] - 1);
        if (!totals) return std::unexpected(totals.error());
        days.push_back(*totals);
    }
    return days;
}

std::expected<std::vector<LoggedPhase>, std::string> phases_between(PhaseLog& log, int64_t from, int64_t to) {
    return rows_between(log, kPhasesBetween, from, to, phase_row);
}

std::expected<std::vector<BreakWindowEvent>, std::string> events_between(PhaseLog& log, int64_t from, int64_t to) {
    return rows_between(log, kEventsBetween, from, to, event_row);
}

std::expected<void, std::string> log_event(PhaseLog& log, const BreakWindowEvent& event) {
    auto stmt = log.prepare(kAddEvent);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    const bool bound =
        sqlite3_bind_int64(s, 1, event.at) == SQLITE_OK &&
        sqlite3_bind_text(s, 2, event.event.data(), static_cast<int>(event.event.size()), SQLITE_TRANSIENT) ==
            SQLITE_OK &&
        (event.minutes ? sqlite3_bind_int64(s, 3, *event.minutes) : sqlite3_bind_null(s, 3)) == SQLITE_OK;
    if (!bound || sqlite3_step(s) != SQLITE_DONE) return std::unexpected(log.error_text());
    return {};
}

// Has no row limit, unlike rows_between, and holds only one row at a time. A read error can come
// after `row` has already received some rows, so the caller must treat its output as incomplete
// then.
std::expected<void, std::string> each_phase(PhaseLog& log, const std::function<void(const LoggedPhase&)>& row) {
    auto stmt = log.prepare(kAllPhases);
    if (!stmt) return std::unexpected(stmt.error());
    int rc;
    while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) row(phase_row(stmt->get()));
    if (rc != SQLITE_DONE) return std::unexpected(log.error_text());
    return {};
}

std::expected<void, std::string> delete_history(PhaseLog& log) {
    if (log.exec(kDeleteAll)) return {};
    // sqlite3_exec stops at the first failing statement, which can leave the transaction open. The
    // message is copied first because the ROLLBACK would replace it; if BEGIN itself failed, the
    // ROLLBACK has nothing to undo and its result is ignored.
    std::string error = log.error_text();
    log.exec("ROLLBACK");
    return std::unexpected(error);
}

}  // namespace calmora
