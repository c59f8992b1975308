/*
 * Opens the phase log for writing or for reading only, and stores, amends, prunes and sums its
 * rows. Both ways of opening check the path and the files beside it before SQLite touches them,
 * then hand the finished connection to a PhaseLog. The row methods share one pattern: prepare a
 * fresh statement, bind its values, step it and turn a failure into SQLite's text. log_phase
 * yields the row id that end_phase and forget_phase later need, together with the same phase name
 * and start.
 */
#include "db/phase_log.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>

#include "base/log.h"
#include "base/saturating.h"
#include "db/database_files.h"
#include "db/schema.h"
#include "db/span_totals.h"

namespace calmora {

namespace {

constexpr const char* kInsert =
    "INSERT INTO phases (phase, started, ended, duration) VALUES (?1, ?2, ?3, ?4)";
// The id alone does not select the row: name and start must match too, so an id that has come to
// stand for another row changes nothing.
constexpr const char* kEnd =
    "UPDATE phases SET ended = ?1, duration = ?2 WHERE id = ?3 AND phase = ?4 AND started = ?5";
constexpr const char* kForget = "DELETE FROM phases WHERE id = ?1 AND phase = ?2 AND started = ?3";
// Goes by the end, not the start: a phase that began before the cutoff but ended at or after it
// stays whole.
constexpr const char* kPrune = "DELETE FROM phases WHERE ended < ?1";
constexpr const char* kPruneEvents = "DELETE FROM break_window_events WHERE at < ?1";
// The start is checked so that a row outside the summed window is not found, and so not subtracted
// from sums it was never part of.
constexpr const char* kRowById = "SELECT phase, duration FROM phases WHERE id = ?1 AND started >= ?2";
// IS NOT also works with NULL: when no row is excepted, `id IS NOT NULL` holds for each stored
// row, whereas `<>` would match none. Among equal starts the highest id wins.
constexpr const char* kLastBefore =
    "SELECT phase, started, ended FROM phases WHERE started < ?1 AND id IS NOT ?2\n"
    "ORDER BY started DESC, id DESC LIMIT 1";

// Phase names are the program's own few words; SQLite takes text lengths as int.
constexpr std::size_t kMaxPhaseNameBytes = 64;

// Keeps the wait within what SQLite's int parameter can hold: 250 ms stays 250, a negative wait
// becomes 0, which means no waiting, and a huge one becomes INT_MAX.
int as_busy_timeout(std::chrono::milliseconds wait) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
}

// Why a read-only connection could not be used.
struct Unreadable {
    std::string text;
    bool locked = false;  // another connection holds the database
};

// Opening is lazy: a first read tells whether the file can be used.
std::expected<SqlitePtr, Unreadable> open_for_reading(const std::string& address, std::chrono::milliseconds wait) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(address.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // Adopted before `rc` is looked at, because SQLite usually hands back a handle even when
    // opening fails, and that handle must be closed. It also carries the error message.
    SqlitePtr conn(raw);
    if (!conn) return std::unexpected(Unreadable{sqlite3_errstr(rc)});
    if (rc == SQLITE_OK && sqlite3_busy_timeout(conn.get(), as_busy_timeout(wait)) == SQLITE_OK &&
        sqlite3_exec(conn.get(), "SELECT COUNT(*) FROM phases", nullptr, nullptr, nullptr) == SQLITE_OK) {
        return conn;
    }
    // The low byte is the primary code, so the finer variants count as locks too:
    // SQLITE_BUSY_RECOVERY is 261, and 261 & 0xff is 5, SQLITE_BUSY.
    const int code = sqlite3_extended_errcode(conn.get()) & 0xff;
    return std::unexpected(Unreadable{sqlite3_errmsg(conn.get()), code == SQLITE_BUSY || code == SQLITE_LOCKED});
}

bool bind_since_except(sqlite3_stmt* s, int64_t since, std::optional<int64_t> except) {
    return sqlite3_bind_int64(s, 1, since) == SQLITE_OK &&
           (except ? sqlite3_bind_int64(s, 2, *except) : sqlite3_bind_null(s, 2)) == SQLITE_OK;
}

}  // namespace

std::expected<PhaseLog, std::string> PhaseLog::open(const std::string& path) {
    // c_str() would end at the NUL, and a different file from the one named would be checked and
    // opened.
    if (path.find('\0') != std::string::npos) return std::unexpected("database path contains a NUL byte");
    if (auto files = check_database_files(path); !files) return std::unexpected(files.error());
    // SQLite would create the file readable by everyone; its -wal and -shm
    // files take the mode of the file they belong to. An empty file is an
    // empty database.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqlitePtr conn(raw);
    if (rc != SQLITE_OK) {
        return std::unexpected(conn ? sqlite3_errmsg(conn.get()) : sqlite3_errstr(rc));
    }
    // The timeout is set before the first statement, so that it already applies to the journal
    // mode change and the schema work.
    if (sqlite3_busy_timeout(conn.get(), as_busy_timeout(kBriefWait)) != SQLITE_OK ||
        sqlite3_exec(conn.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(std::string(sqlite3_errmsg(conn.get())));
    }
    if (auto schema = prepare_schema(conn.get()); !schema) return std::unexpected(schema.error());
    return PhaseLog(std::move(conn));
}

// Tries an ordinary read-only connection first and falls back to an immutable one only when the
// failure was not a lock and no journal has contents. The order matters: an immutable connection
// takes no locks and ignores the write-ahead log, so it would miss rows without any error.
std::expected<PhaseLog, std::string> PhaseLog::open_read_only(const std::string& path, std::chrono::milliseconds wait) {
    if (path.find('\0') != std::string::npos) return std::unexpected("database path contains a NUL byte");
    if (auto files = check_database_files(path); !files) return std::unexpected(files.error());
    // Escapes characters with a meaning in a URI, so a `?` in a file name cannot be taken for the
    // start of the options appended below. It gives null for a relative path.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return std::unexpected("database path is not absolute");
    auto conn = open_for_reading(std::string(uri) + "?mode=ro", wait);
    if (conn) return PhaseLog(std::move(*conn));
    // A lock is never read around: its holder's rows may be in its journal.
    if (conn.error().locked) return std::unexpected(conn.error().text);
    // Where not even SQLite's shared-memory file can be made (a read-only
    // folder), the file alone is the whole log only while no journal holds more.
    if (has_journal_contents(path)) {
        return std::unexpected(conn.error().text + ", and its journal holds rows that cannot be read without it");
    }
    conn = open_for_reading(std::string(uri) + "?immutable=1", wait);
    if (!conn) return std::unexpected(conn.error().text);
    return PhaseLog(std::move(*conn));
}

std::expected<void, std::string> PhaseLog::checkpoint() {
    // TRUNCATE needs the other connections out of the log. One that is still reading or writing
    // when the busy timeout runs out makes this fail, and the log file keeps its size.
    if (sqlite3_wal_checkpoint_v2(conn_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(error_text());
    return {};
}

std::string PhaseLog::error_text() const { return sqlite3_errmsg(conn_.get()); }

// Can run several statements in one string, unlike prepare(), which compiles only the first. After
// false, error_text() has the reason until the next call on the connection.
bool PhaseLog::exec(const char* sql) { return sqlite3_exec(conn_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::expected<StatementPtr, std::string> PhaseLog::prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(conn_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(error_text());
    }
    return StatementPtr(raw);
}

// Duration is stored beside the two moments, not worked out on reading: a phase from 1000 to 2500
// gets 1500. The name is bound with its length, as a string_view need not end in a NUL, and
// SQLITE_TRANSIENT makes SQLite copy it.
std::expected<int64_t, std::string> PhaseLog::log_phase(std::string_view phase, int64_t started, int64_t ended) {
    auto stmt = prepare(kInsert);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    if (phase.size() > kMaxPhaseNameBytes) return std::unexpected("phase name too long");
    const bool bound = sqlite3_bind_text(s, 1, phase.data(), static_cast<int>(phase.size()), SQLITE_TRANSIENT) ==
                           SQLITE_OK &&
                       sqlite3_bind_int64(s, 2, started) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 3, ended) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 4, sat_sub(ended, started)) == SQLITE_OK;
    if (!bound || sqlite3_step(s) != SQLITE_DONE) return std::unexpected(error_text());
    // Read straight after the insert, since the next insert on this connection would replace it.
    return sqlite3_last_insert_rowid(conn_.get());
}

std::expected<bool, std::string> PhaseLog::end_phase(int64_t id, std::string_view phase, int64_t started,
                                                     int64_t ended) {
    auto stmt = prepare(kEnd);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    if (phase.size() > kMaxPhaseNameBytes) return std::unexpected("phase name too long");
    const bool bound = sqlite3_bind_int64(s, 1, ended) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 2, sat_sub(ended, started)) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 3, id) == SQLITE_OK &&
                       sqlite3_bind_text(s, 4, phase.data(), static_cast<int>(phase.size()), SQLITE_TRANSIENT) ==
                           SQLITE_OK &&
                       sqlite3_bind_int64(s, 5, started) == SQLITE_OK;
    if (!bound || sqlite3_step(s) != SQLITE_DONE) return std::unexpected(error_text());
    // An UPDATE that matches no row still ends in SQLITE_DONE, so only the change count shows
    // whether the row was there. A row given the end it already had counts as changed.
    return sqlite3_changes64(conn_.get()) > 0;
}

// A row that is already gone is a success here, unlike in end_phase, so forgetting the same phase
// twice does no harm.
std::expected<void, std::string> PhaseLog::forget_phase(int64_t id, std::string_view phase, int64_t started) {
    auto stmt = prepare(kForget);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    if (phase.size() > kMaxPhaseNameBytes) return std::unexpected("phase name too long");
    const bool bound = sqlite3_bind_int64(s, 1, id) == SQLITE_OK &&
                       sqlite3_bind_text(s, 2, phase.data(), static_cast<int>(phase.size()), SQLITE_TRANSIENT) ==
                           SQLITE_OK &&
                       sqlite3_bind_int64(s, 3, started) == SQLITE_OK;
    if (!bound || sqlite3_step(s) != SQLITE_DONE) return std::unexpected(error_text());
    return {};
}

uint64_t PhaseLog::prune_before(int64_t cutoff) {
    uint64_t pruned = 0;
    for (const char* sql : {kPrune, kPruneEvents}) {
        auto stmt = prepare(sql);
        if (!stmt) {
            logf("failed to prune old phases: {}", stmt.error());
            return 0;
        }
        if (sqlite3_bind_int64(stmt->get(), 1, cutoff) != SQLITE_OK || sqlite3_step(stmt->get()) != SQLITE_DONE) {
            logf("failed to prune old phases: {}", error_text());
            return 0;
        }
        // Comparing the pointers is enough, because the loop copies them from these same
        // constants. The count has to be read before the next pass, whose DELETE would overwrite
        // it.
        if (sql == kPrune) pruned = static_cast<uint64_t>(sqlite3_changes64(conn_.get()));
    }
    return pruned;
}

std::expected<Stats, std::string> PhaseLog::totals_since(int64_t since, std::optional<int64_t> except) {
    auto spans = SpanTotals::prepare(*this);
    if (!spans) return std::unexpected(spans.error());
    auto totals = spans->between(since, std::numeric_limits<int64_t>::max());
    if (!totals || !except) return totals;
    // The row left out is at most one: taken back from the sums.
    auto stmt = prepare(kRowById);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    if (sqlite3_bind_int64(s, 1, *except) != SQLITE_OK || sqlite3_bind_int64(s, 2, since) != SQLITE_OK)
        return std::unexpected(error_text());
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_TEXT) {
        const std::string_view phase(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                     static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        // Takes the row back by adding its negative: with 3000 active seconds in 2 sessions and an
        // excepted active row of 1200, this leaves 1800 in 1. The subtraction saturates because
        // the lowest int64 has no positive counterpart.
        totals->add(phase, sat_sub(int64_t{0}, int64_t{sqlite3_column_int64(s, 1)}), -1);
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return std::unexpected(error_text());
    }
    return totals;
}

// Two counters are needed because data_version does not move for this connection's own commits,
// which total_changes covers. Both mean something only within one connection, so its address is
// part of the value and versions from different connections never compare equal.
std::expected<LogVersion, std::string> PhaseLog::version() {
    auto stmt = prepare("PRAGMA data_version");
    if (!stmt) return std::unexpected(stmt.error());
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) return std::unexpected(error_text());
    return LogVersion{conn_.get(), sqlite3_column_int64(stmt->get(), 0), sqlite3_total_changes64(conn_.get())};
}

std::expected<std::optional<PhaseSpan>, std::string> PhaseLog::last_started_before(int64_t since,
                                                                                   std::optional<int64_t> except) {
    auto stmt = prepare(kLastBefore);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* s = stmt->get();
    if (!bind_since_except(s, since, except)) return std::unexpected(error_text());
    const int rc = sqlite3_step(s);
    // An empty optional inside a successful result: finding no earlier row is an answer, not an
    // error.
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return std::unexpected(error_text());
    // SQLite columns can hold values of other types, and reading text as an integer would quietly
    // give a number such as 0. Such a row is reported as an error instead.
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT || sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
        sqlite3_column_type(s, 2) != SQLITE_INTEGER) {
        return std::unexpected("unexpected column type in phase row");
    }
    const auto phase = logical_phase_named({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                            static_cast<size_t>(sqlite3_column_bytes(s, 0))});
    // The search does not go on to an older row with a known name, since only the latest one could
    // reach past `since`.
    if (!phase) return std::nullopt;
    return PhaseSpan{*phase, sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)};
}

}  // namespace calmora
