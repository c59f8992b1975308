#pragma once
// One connection to the phase log "calmora.db": every finished phase is one
// row of table `phases`. Each connection is used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/phase_span.h"
#include "db/sqlite_handles.h"

namespace calmora {

// Per-phase totals over a window of the log; the answer of `get_stats`.
struct Stats {
    int64_t active_secs = 0;
    int64_t overtime_secs = 0;
    int64_t break_secs = 0;
    int64_t active_sessions = 0;

    // Adds a sum and a count of rows of one phase name; other names count nowhere.
    void add(std::string_view name, int64_t secs, int64_t rows);
    void add(LogicalPhase phase, int64_t secs, int64_t rows);
    // The members in the fixed order the pages rely on.
    std::string to_json() const;
    bool operator==(const Stats&) const = default;
};

struct LogVersion {
    const void* connection = nullptr;
    int64_t others_writes = 0;  // PRAGMA data_version: commits by other connections
    int64_t own_changes = 0;    // rows this connection changed
    bool operator==(const LogVersion&) const = default;
};

class PhaseLog {
public:
    // Another process's lock is waited out only briefly: no thread that
    // keeps time or answers the pages may stall on it, and the phase writer
    // tries again later anyway.
    static constexpr auto kBriefWait = std::chrono::milliseconds(250);

    // Opens (creating if needed, for its owner only) and prepares the schema;
    // the error is SQLite's text, or why a file of the log was not opened
    // at all (db/database_files.h).
    static std::expected<PhaseLog, std::string> open(const std::string& path);

    // Opens an existing log for reading only, for the totals when it cannot
    // be written (a read-only file system, say) and for the export: as it
    // is, or, where not even SQLite's shared-memory file can be made, as a
    // file nobody changes, but never while that would leave rows out (a
    // lock held past `wait`, a journal with contents).
    static std::expected<PhaseLog, std::string> open_read_only(const std::string& path,
                                                               std::chrono::milliseconds wait = kBriefWait);

    // Stores one phase and answers its row's id; the error is SQLite's text.
    // The caller decides what a failure means (kept for later, or logged as lost).
    std::expected<int64_t, std::string> log_phase(std::string_view phase, int64_t started, int64_t ended);

    // Moves the end of a row stored earlier while its phase was still in
    // progress; false when that row is no longer there.
    std::expected<bool, std::string> end_phase(int64_t id, std::string_view phase, int64_t started, int64_t ended);

    // Removes such a row again, while its phase goes on.
    std::expected<void, std::string> forget_phase(int64_t id, std::string_view phase, int64_t started);

    // Deletes rows that ended before `cutoff`, and break-window events
    // before it; the phase rows deleted, 0 after a (logged) failure.
    uint64_t prune_before(int64_t cutoff);

    // Sums the rows that started at or after `since`, per phase name; the
    // row `except` (a phase still in progress) is left out.
    std::expected<Stats, std::string> totals_since(int64_t since, std::optional<int64_t> except = std::nullopt);

    // The last row that started before `since`, but for `except`: the one
    // that may run on past it. None when there is none or its name is unknown.
    std::expected<std::optional<PhaseSpan>, std::string> last_started_before(int64_t since,
                                                                             std::optional<int64_t> except);

    // Changes with every write to the log, from this connection or another:
    // what was read stays true while it stays the same.
    std::expected<LogVersion, std::string> version();

    // Copies the write-ahead log into the database and empties it, giving
    // its space back: on a nearly full disk, what the next write needs.
    std::expected<void, std::string> checkpoint();

    // For the other queries of the log (db/history.h).
    std::expected<StatementPtr, std::string> prepare(const char* sql);
    bool exec(const char* sql);
    std::string error_text() const;

    // Gives back the page cache that long reads filled (the history's), so
    // that a program running all day does not keep it.
    void release_memory() { sqlite3_db_release_memory(conn_.get()); }

private:
    explicit PhaseLog(SqlitePtr conn) : conn_(std::move(conn)) {}

    SqlitePtr conn_;
};

}  // namespace calmora
