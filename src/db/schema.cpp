/*
 * Holds the SQL for the log's tables, indexes and triggers, and runs it when a database is opened.
 * prepare_schema counts the named objects and returns without writing if all are there. Otherwise
 * it creates the phases table, sums its rows into quarters if that table is new, and then adds the
 * triggers. From then on each insert, delete or update of a phase adjusts the sums by its own
 * difference, so they stay right only while they start out equal to the rows.
 */
#include "db/schema.h"

namespace calmora {

namespace {

constexpr const char* kPhases =
    "CREATE TABLE IF NOT EXISTS phases ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " phase TEXT NOT NULL,"
    " started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL,"
    " duration INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_phases_started ON phases(started);";

// The quarter of `started` in SQL, as quarter_of() works it out.
#define CALMORA_QUARTER(row) "(" row ".started / 900 - (" row ".started % 900 < 0))"

// There is no IF NOT EXISTS, as the INSERT must run once only, for a new table. Grouping by
// quarter and phase gives one row per primary key: phases started at 1000 and 1700 with durations
// 600 and 60 both fall in quarter 1, which gets secs 660 and rows 2.
constexpr const char* kCreateQuarters =
    "CREATE TABLE phase_quarters ("
    " quarter INTEGER NOT NULL,"
    " phase TEXT NOT NULL,"
    " secs INTEGER NOT NULL,"
    " rows INTEGER NOT NULL,"
    " PRIMARY KEY (quarter, phase)) WITHOUT ROWID;"
    "INSERT INTO phase_quarters"
    " SELECT " CALMORA_QUARTER("phases") ", phase, SUM(duration), COUNT(*) FROM phases GROUP BY 1, 2;";

// A phase's whole duration goes to the quarter it started in, even when it ran on past it. An
// update takes the old values out and puts the new ones in, so a row may move to another quarter
// or phase; setting `ended` alone fires nothing, as the sums do not use it.
constexpr const char* kQuarterTriggers =
    "CREATE TRIGGER IF NOT EXISTS phase_quarters_add AFTER INSERT ON phases BEGIN"
    " INSERT INTO phase_quarters VALUES (" CALMORA_QUARTER("new") ", new.phase, new.duration, 1)"
    "  ON CONFLICT (quarter, phase) DO UPDATE SET secs = secs + excluded.secs, rows = rows + 1;"
    " END;"
    "CREATE TRIGGER IF NOT EXISTS phase_quarters_remove AFTER DELETE ON phases BEGIN"
    " UPDATE phase_quarters SET secs = secs - old.duration, rows = rows - 1"
    "  WHERE quarter = " CALMORA_QUARTER("old") " AND phase = old.phase;"
    " DELETE FROM phase_quarters WHERE quarter = " CALMORA_QUARTER("old") " AND phase = old.phase AND rows <= 0;"
    " END;"
    "CREATE TRIGGER IF NOT EXISTS phase_quarters_change AFTER UPDATE OF phase, started, duration ON phases BEGIN"
    " UPDATE phase_quarters SET secs = secs - old.duration, rows = rows - 1"
    "  WHERE quarter = " CALMORA_QUARTER("old") " AND phase = old.phase;"
    " DELETE FROM phase_quarters WHERE quarter = " CALMORA_QUARTER("old") " AND phase = old.phase AND rows <= 0;"
    " INSERT INTO phase_quarters VALUES (" CALMORA_QUARTER("new") ", new.phase, new.duration, 1)"
    "  ON CONFLICT (quarter, phase) DO UPDATE SET secs = secs + excluded.secs, rows = rows + 1;"
    " END;";

#undef CALMORA_QUARTER

constexpr const char* kBreakWindowEvents =
    "CREATE TABLE IF NOT EXISTS break_window_events ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " at INTEGER NOT NULL,"
    " event TEXT NOT NULL,"
    " minutes INTEGER);"
    "CREATE INDEX IF NOT EXISTS idx_break_window_events_at ON break_window_events(at);";

// sqlite3_exec runs the statements of the string in turn and stops at the first that fails, so a
// partial result is possible outside a transaction.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// How many of the named schema objects the file holds.
std::expected<int, std::string> count_objects(sqlite3* db, const char* names) {
    // The names are pasted in as a list of quoted literals, which a single bound parameter could
    // not stand for; the callers here pass constants.
    const std::string sql = std::string("SELECT COUNT(*) FROM sqlite_master WHERE name IN (") + names + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(sqlite3_errmsg(db));
    }
    const int rc = sqlite3_step(raw);
    // COUNT(*) gives one row even when nothing matches, so no row means an error, marked by -1.
    const int found = rc == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
    sqlite3_finalize(raw);
    if (found < 0) return std::unexpected(sqlite3_errmsg(db));
    return found;
}

constexpr const char* kEverything =
    "'phases', 'idx_phases_started', 'phase_quarters', 'phase_quarters_add', 'phase_quarters_remove',"
    " 'phase_quarters_change', 'break_window_events', 'idx_break_window_events_at'";
// Must equal the number of names above, or a complete log would not be recognised and every open
// would go for the write lock.
constexpr int kEverythingCount = 8;

}  // namespace

// A log that has it all is only read: another process may hold the write
// lock for a while. Otherwise in one transaction, so that the sums and the
// triggers that keep them come together or not at all.
std::expected<void, std::string> prepare_schema(sqlite3* db) {
    const auto present = count_objects(db, kEverything);
    if (!present) return std::unexpected(present.error());
    if (*present == kEverythingCount) return {};

    // Takes the write lock at once, so no other process can change the schema between the check
    // below and the commit.
    if (!exec(db, "BEGIN IMMEDIATE")) return std::unexpected(sqlite3_errmsg(db));
    auto fail = [db] {
        // Copied before the rollback, which replaces the connection's error text.
        std::string error = sqlite3_errmsg(db);
        exec(db, "ROLLBACK");
        return std::unexpected(error);
    };
    if (!exec(db, kPhases)) return fail();
    // Asked again under the lock: another process may have made the table since the first count.
    const auto quarters = count_objects(db, "'phase_quarters'");
    if (!quarters) {
        exec(db, "ROLLBACK");
        return std::unexpected(quarters.error());
    }
    if (*quarters == 0 && !exec(db, kCreateQuarters)) return fail();
    // A COMMIT that fails because the database is busy leaves the transaction open, so it needs
    // the rollback too.
    if (!exec(db, kQuarterTriggers) || !exec(db, kBreakWindowEvents) || !exec(db, "COMMIT")) return fail();
    return {};
}

}  // namespace calmora
