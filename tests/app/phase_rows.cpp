#include "app/phase_rows.h"

#include <stdexcept>

#include "db/sqlite_handles.h"

namespace calmora::test {

std::vector<PhaseRow> phase_rows(const std::filesystem::path& database) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqlitePtr db(raw);
    if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + database.string());
    // The program may be storing a row just then: a reader waits for it
    // rather than taking a busy database for the end of the rows.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* raw_stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT phase, started, ended, duration FROM phases ORDER BY id", -1, &raw_stmt,
                       nullptr);
    StatementPtr stmt(raw_stmt);
    if (!stmt) throw std::runtime_error(sqlite3_errmsg(db.get()));
    std::vector<PhaseRow> rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)),
                        sqlite3_column_int64(stmt.get(), 1), sqlite3_column_int64(stmt.get(), 2),
                        sqlite3_column_int64(stmt.get(), 3)});
    }
    if (step != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
    return rows;
}

}  // namespace calmora::test
