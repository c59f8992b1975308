#include "app/phase_rows.h"

#include <functional>
#include <stdexcept>

#include "db/sqlite_handles.h"

namespace calmora::test {

namespace {

// Runs `query` read-only, handing each row to `row`; throws when the
// database cannot be read.
void read_rows(const std::filesystem::path& database, const char* query,
               const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqlitePtr db(raw);
    if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + database.string());
    // The program may be storing a row just then: a reader waits for it
    // rather than taking a busy database for the end of the rows.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* raw_stmt = nullptr;
    sqlite3_prepare_v2(db.get(), query, -1, &raw_stmt, nullptr);
    StatementPtr stmt(raw_stmt);
    if (!stmt) throw std::runtime_error(sqlite3_errmsg(db.get()));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) row(stmt.get());
    if (step != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
}

std::string text(sqlite3_stmt* stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

}  // namespace

std::vector<PhaseRow> phase_rows(const std::filesystem::path& database) {
    std::vector<PhaseRow> rows;
    read_rows(database, "SELECT phase, started, ended, duration FROM phases ORDER BY id", [&](sqlite3_stmt* stmt) {
        rows.push_back({text(stmt, 0), sqlite3_column_int64(stmt, 1), sqlite3_column_int64(stmt, 2),
                        sqlite3_column_int64(stmt, 3)});
    });
    return rows;
}

std::vector<std::string> break_window_events(const std::filesystem::path& database) {
    std::vector<std::string> events;
    read_rows(database, "SELECT event FROM break_window_events ORDER BY at, id",
              [&](sqlite3_stmt* stmt) { events.push_back(text(stmt, 0)); });
    return events;
}

}  // namespace calmora::test
