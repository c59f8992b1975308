/*
 * Wraps SQLite connections and statements in unique_ptr, each released when its owner goes.
 */
#pragma once
// Owners for SQLite's C handles.

#include <sqlite3.h>

#include <memory>

namespace calmora {

struct SqliteCloser {
    // With statements still open, close_v2 puts off the release until the last is finalized.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};

using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace calmora
