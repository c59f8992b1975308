/*
 * Drives the phase log against real SQLite files in a temporary folder: writing, moving, removing
 * and pruning rows, opening under bad paths, locks and read-only access, and the totals built on
 * top. Stored rows are read back through a separate plain connection, which sees what was
 * committed and not what PhaseLog reports. The fixture gives each test its own path, and StatsTest
 * builds on it with a log opened into stats.db before each test. The lock tests hold the file from
 * another connection and let go from a thread, which shows whether a call waits or fails.
 */
#include "db/phase_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "db/logical_phase.h"
#include "db/stats.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using test::TempDir;

// A plain connection of the test's own, beside the program's.
SqlitePtr open_plain(const std::string& path) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    return SqlitePtr(raw);
}

// Callers declare the connection before the statement, so that on leaving the scope the statement
// is finalised first.
StatementPtr prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return StatementPtr(s);
}

std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> rows(const std::string& path) {
    const auto conn = open_plain(path);
    const auto stmt = prepare(conn.get(), "SELECT phase, started, ended, duration FROM phases ORDER BY id");
    sqlite3_stmt* s = stmt.get();
    std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The text is copied into a string here, since SQLite's pointer holds only until the next
        // step.
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int64(s, 1),
                         sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3));
    }
    return out;
}

void exec(const std::string& path, const char* sql) {
    const auto conn = open_plain(path);
    ASSERT_EQ(sqlite3_exec(conn.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn.get());
}

class PhaseLogTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("calmora.db");

    // Each call opens a further connection to the same file, so a test can reopen a log or hold
    // several at once.
    PhaseLog open() {
        auto db = PhaseLog::open(path);
        EXPECT_TRUE(db.has_value()) << db.error();
        return std::move(*db);
    }
};

// A row written while its phase is in progress: its end moves, or it goes,
// and only that very row (the same id, phase and start) is touched.
TEST_F(PhaseLogTest, ARowWrittenAheadIsMovedOrTakenBackByItsIdAlone) {
    auto db = open();
    const auto other = db.log_phase("break", 50, 100);
    const auto ahead = db.log_phase("active", 100, 160);
    ASSERT_TRUE(other && ahead);
    EXPECT_NE(*other, *ahead);

    EXPECT_EQ(db.end_phase(*ahead, "active", 100, 190), true);
    EXPECT_EQ(db.end_phase(*ahead, "overtime", 100, 999), false);  // another phase: not this row
    EXPECT_EQ(db.end_phase(*ahead, "active", 101, 999), false);
    EXPECT_EQ(db.end_phase(*ahead + 100, "active", 100, 999), false);
    using Row = std::tuple<std::string, int64_t, int64_t, int64_t>;
    // The refused calls left no trace, and the duration moved with the end: 190 - 100 = 90.
    EXPECT_EQ(rows(path), (std::vector<Row>{{"break", 50, 100, 50}, {"active", 100, 190, 90}}));

    // Finding nothing to remove is a success here, whereas end_phase answers false so that the
    // caller can tell.
    EXPECT_TRUE(db.forget_phase(*ahead, "break", 100).has_value());  // matches nothing
    EXPECT_EQ(rows(path).size(), 2u);
    EXPECT_TRUE(db.forget_phase(*ahead, "active", 100).has_value());
    EXPECT_EQ(rows(path), (std::vector<Row>{{"break", 50, 100, 50}}));
    EXPECT_EQ(db.end_phase(*ahead, "active", 100, 200), false);  // gone: the caller adds it anew
}

TEST_F(PhaseLogTest, ReopeningKeepsRowsAndUsesWal) {
    {
        auto db = open();
        db.log_phase("active", 100, 160);
        db.log_phase("break", 160, 150);  // clock went back: negative duration is kept
    }
    auto db = open();
    db.log_phase("overtime", 200, 230);
    using Row = std::tuple<std::string, int64_t, int64_t, int64_t>;
    EXPECT_EQ(rows(path),
              (std::vector<Row>{{"active", 100, 160, 60}, {"break", 160, 150, -10}, {"overtime", 200, 230, 30}}));

    const auto conn = open_plain(path);
    // The mode is kept in the file itself, so a connection that did not ask for it still reads
    // wal.
    const auto stmt = prepare(conn.get(), "PRAGMA journal_mode");
    ASSERT_EQ(sqlite3_step(stmt.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)), "wal");
}

TEST_F(PhaseLogTest, PruneKeepsRowEndingExactlyAtCutoff) {
    auto db = open();
    db.log_phase("active", 0, 999);
    db.log_phase("break", 0, 1000);
    db.log_phase("active", 0, 1001);
    // Only the row ending at 999 goes; the start, 0 in all three, plays no part.
    EXPECT_EQ(db.prune_before(1000), 1u);
    EXPECT_EQ(rows(path).size(), 2u);
    EXPECT_EQ(db.prune_before(1000), 0u);
}

TEST(PhaseLogOpen, RefusesUnusablePaths) {
    TempDir dir;
    const struct {
        const char* name;
        // A std::string carries the NUL in the middle; as a C string the path would end there and
        // name a different file.
        std::string path;
    } cases[] = {
        {"missing folder", dir.file("no/such/dir/calmora.db")},
        {"a directory", dir.path().string()},
        {"NUL byte", dir.file("a") + std::string(1, '\0') + "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = PhaseLog::open(c.path);
        ASSERT_FALSE(db.has_value());
        EXPECT_FALSE(db.error().empty());
    }
}

TEST_F(PhaseLogTest, FailuresAreReportedNotThrown) {
    // Opened while the table is still there: the drop then comes from another connection, so the
    // failure falls to the calls and not to the opening.
    auto db = open();
    exec(path, "DROP TABLE phases");
    // prune_before returns only a count, so its error is told on stderr, while log_phase hands its
    // error back.
    testing::internal::CaptureStderr();
    const auto written = db.log_phase("active", 1, 2);
    EXPECT_EQ(db.prune_before(10), 0u);
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "no such table: phases");
    EXPECT_NE(err.find("[calmora] failed to prune old phases: no such table: phases\n"), std::string::npos) << err;
}

TEST_F(PhaseLogTest, ReadOnlyGivesTheTotalsAndWritesNothing) {
    {
        auto db = open();
        ASSERT_TRUE(db.log_phase("active", 100, 160).has_value());
    }
    auto db = PhaseLog::open_read_only(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    const auto totals = db->totals_since(0);
    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(totals->active_secs, 60);
    EXPECT_FALSE(db->log_phase("break", 160, 170).has_value());
    EXPECT_EQ(rows(path).size(), 1u);
    EXPECT_FALSE(PhaseLog::open_read_only(dir.file("missing.db")).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db")));
}

// Another program holds the log in exclusive locking mode with rows still
// in its write-ahead log: a reader waits for it, and gets the whole log or
// nothing, never the older file alone.
TEST_F(PhaseLogTest, AReaderWaitsForAnExclusiveHolderAndNeverReadsAroundIt) {
    {
        // Closing the last connection moves these 11 rows from the write-ahead log into the main
        // file.
        auto db = open();
        for (int64_t i = 0; i < 11; ++i) ASSERT_TRUE(db.log_phase("active", i * 100, i * 100 + 60));
    }
    auto holder = open_plain(path);
    ASSERT_EQ(sqlite3_exec(holder.get(), "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int64_t i = 11; i < 16; ++i) {
        // Written with plain SQL and not log_phase, yet the totals at the end must hold these 5
        // rows too.
        const auto sql = "INSERT INTO phases (phase, started, ended, duration) VALUES ('break', " +
                         std::to_string(i * 100) + ", " + std::to_string(i * 100 + 10) + ", 10)";
        ASSERT_EQ(sqlite3_exec(holder.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(holder.get());
    }
    // Makes sure there is a write-ahead log to miss, without which the refusal below would prove
    // little.
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);

    const auto refused = PhaseLog::open_read_only(path);
    // Reading the main file alone would give 11 sessions and no breaks, with no sign that rows
    // were missing, so an error is wanted here.
    ASSERT_FALSE(refused.has_value()) << "read around the lock";
    EXPECT_EQ(refused.error(), "database is locked");

    // Let go while a patient reader waits.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    // The 30 seconds are an upper limit; the holder closes after about 100 ms and the wait can end
    // then.
    auto db = PhaseLog::open_read_only(path, std::chrono::seconds(30));
    // Joined before the next ASSERT, because leaving the test with a joinable std::thread would
    // end the whole program.
    release.join();
    ASSERT_TRUE(db.has_value()) << db.error();
    const auto totals = db->totals_since(0);
    ASSERT_TRUE(totals.has_value()) << totals.error();
    EXPECT_EQ(totals->active_sessions, 11);
    EXPECT_EQ(totals->break_secs, 50);
}

// The log tells when the person was at the computer: a new one, with its
// write-ahead files, is theirs alone whatever the umask. One that is there
// already keeps the mode it has.
TEST_F(PhaseLogTest, ANewLogIsForItsOwnerOnlyWhateverTheUmask) {
    const auto mode_of = [](const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    };
    // With a mask of 0 nothing is taken off, so 0600 can only come from the program itself. The
    // mask belongs to the whole process, which is why it is put back below.
    const mode_t old_mask = ::umask(0);
    {
        auto db = open();
        EXPECT_TRUE(db.log_phase("active", 1, 2).has_value());
        // Checked while the log is open, since SQLite removes the two companion files when the
        // last connection closes.
        for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(path + suffix), 0600u) << suffix;
    }
    ::chmod(path.c_str(), 0640);
    EXPECT_TRUE(open().log_phase("active", 2, 3).has_value());
    ::umask(old_mask);
    EXPECT_EQ(mode_of(path), 0640u);
}

TEST_F(PhaseLogTest, AnOverlongPhaseNameIsRefusedAndNothingIsWritten) {
    auto db = open();
    // The limit lies between 64 and 65 characters: the longer name is refused and not cut, so just
    // one row is stored in the end.
    const auto written = db.log_phase(std::string(65, 'a'), 1, 2);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "phase name too long");
    EXPECT_TRUE(db.log_phase(std::string(64, 'a'), 1, 2).has_value());
    EXPECT_EQ(rows(path).size(), 1u);
}

TEST_F(PhaseLogTest, WaitsForABriefWriteLockInsteadOfFailing) {
    auto db = open();
    const auto holder = open_plain(path);
    sqlite3* raw = holder.get();
    // IMMEDIATE takes the write lock at once; a plain BEGIN would hold nothing until its first
    // statement.
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([raw] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Has to wait for the other thread's COMMIT, about 100 ms; a log that gave up at once would
    // store nothing, and the count below would be 0.
    db.log_phase("active", 1, 2);
    release.join();
    EXPECT_EQ(rows(path).size(), 1u);
}

// As the program's writers do, a row the other writer's lock kept out is
// written again; only a lock held past the brief wait can keep one out.
void write_until_stored(PhaseLog& db, const char* phase, int64_t started, int64_t ended) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto written = db.log_phase(phase, started, ended);
        if (written) return;
        // Trying again is only for a lock; a different error ends the helper at once.
        ASSERT_EQ(written.error(), "database is locked");
    }
    FAIL() << "still locked after 100 attempts";
}

TEST_F(PhaseLogTest, ThreeConnectionsOnOneFileAtOnce) {
    auto stats_conn = open();
    auto ticker_conn = open();
    auto flush_conn = open();
    constexpr int kRows = 200;
    std::thread ticker([&] {
        for (int i = 0; i < kRows; ++i) write_until_stored(ticker_conn, "active", i, i + 10);
    });
    std::thread flush([&] {
        for (int i = 0; i < kRows; ++i) write_until_stored(flush_conn, "break", i, i + 1);
    });
    // In WAL mode a writer does not keep readers out, so these reads must succeed without a retry
    // while both threads write.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(stats_conn.totals_since(0).has_value());
    ticker.join();
    flush.join();
    const auto totals = stats_conn.totals_since(0);
    ASSERT_TRUE(totals.has_value());
    // 200 rows of 10 seconds make 2000, and 200 breaks of 1 second make 200; a row lost, or stored
    // twice by a retry, would show.
    EXPECT_EQ(totals->active_secs, kRows * 10);
    EXPECT_EQ(totals->active_sessions, kRows);
    EXPECT_EQ(totals->break_secs, kRows);
}

class StatsTest : public PhaseLogTest {
protected:
    StatsConnection stats;
    void SetUp() override { stats.db = open(); }
    std::string json(int64_t since) {
        auto answer = get_stats(stats, since);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        return answer ? answer->to_json() : "";
    }
};

TEST_F(StatsTest, EmptyTableGivesZeros) {
    // In SQL a SUM over no rows is NULL; here it has to come out as 0.
    EXPECT_EQ(json(0), R"({"activeSecs":0,"overtimeSecs":0,"breakSecs":0,"activeSessions":0})");
}

TEST_F(StatsTest, SumsTheWindowByStartAndExactPhaseName) {
    auto& db = *stats.db;
    db.log_phase("active", 999, 2000);   // started before the window: left out whole
    db.log_phase("active", 1000, 3700);  // started exactly at since: counted whole
    db.log_phase("active", 3700, 5500);
    db.log_phase("overtime", 5500, 5800);
    db.log_phase("break", 5800, 6700);
    db.log_phase("break", 6700, 6600);  // negative duration lowers the sum
    // These three names differ from the known ones, two of them only in case, and count in no
    // total.
    db.log_phase("Active", 7000, 9000);
    db.log_phase("BREAK", 7000, 9000);
    db.log_phase("nap", 7000, 9000);
    // Active is 2700 + 1800 = 4500, and break is 900 - 100 = 800.
    EXPECT_EQ(json(1000), R"({"activeSecs":4500,"overtimeSecs":300,"breakSecs":800,"activeSessions":2})");
    EXPECT_EQ(json(10000), R"({"activeSecs":0,"overtimeSecs":0,"breakSecs":0,"activeSessions":0})");
    // A moment before 0 takes in the first row as well: 4500 + 1001 = 5501, and a third session.
    EXPECT_EQ(json(-5), R"({"activeSecs":5501,"overtimeSecs":300,"breakSecs":800,"activeSessions":3})");
}

// The one figure of today: what the log holds plus the part since midnight
// of each phase it does not hold as a row that began today.
TEST(TodaysTotals, AddTodaysPartOfEachPhaseNotStored) {
    using enum LogicalPhase;
    constexpr int64_t M = 1'800'000'000;  // midnight
    const Stats stored{3000, 600, 900, 2};
    const struct {
        const char* what;
        std::vector<PhaseSpan> others;
        // A span counts from midnight or its start, whichever is later: M - 600 to M + 60 gives
        // 60. A session is added to the count only if it began today and has lasted longer than 0
        // seconds. An end before the start, as in M + 5000 to M + 4000, adds nothing rather than
        // -1000.
        Stats wanted;
    } cases[] = {
        {"no phase running", {}, stored},
        {"a session running", {{Active, M + 5000, M + 5600}}, {3600, 600, 900, 3}},
        {"a session just begun", {{Active, M + 5000, M + 5000}}, stored},
        {"overtime running", {{Overtime, M + 5000, M + 5120}}, {3000, 720, 900, 2}},
        {"a break running", {{Break, M + 5000, M + 5300}}, {3000, 600, 1200, 2}},
        {"a session begun before midnight: today's part, no session of today", {{Active, M - 1000, M + 250}},
         {3250, 600, 900, 2}},
        {"a break begun before midnight, read at midnight", {{Break, M - 50, M}}, stored},
        {"a row that ended before midnight", {{Active, M - 900, M - 10}}, stored},
        {"the row across midnight and overtime running",
         {{Break, M - 600, M + 60}, {Overtime, M + 4000, M + 4030}},
         {3000, 630, 960, 2}},
        {"a phase that begins after now (the clock set back)", {{Active, M + 5000, M + 4000}}, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(todays_totals(stored, c.others, M), c.wanted);
    }
}

TEST_F(StatsTest, TodaysTotalsReadTheLogAcrossMidnightAndThePhaseInProgress) {
    constexpr int64_t M = 1'800'000'000;
    auto& db = *stats.db;
    db.log_phase("active", M - 3000, M - 1000);  // yesterday's: left out
    db.log_phase("break", M - 1000, M + 200);    // across midnight: its part since
    db.log_phase("active", M + 200, M + 2900);
    db.log_phase("overtime", M + 2900, M + 3000);
    // Asks with an optional running phase, whose third field is the id of a row already written
    // for it.
    const auto today = [&](std::optional<PhaseInProgress> running, int64_t now) {
        auto answer = get_todays_stats(stats, M, running, now);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        return answer.value_or(Stats{});
    };
    EXPECT_EQ(today(std::nullopt, M + 3100), (Stats{2700, 100, 200, 1}));
    EXPECT_EQ(today(PhaseInProgress{LogicalPhase::Break, M + 3000, std::nullopt}, M + 3100),
              (Stats{2700, 100, 300, 1}));

    // A session written ahead of a sleep and not taken back counts once, as
    // in progress; so does one that began before midnight.
    const auto ahead = db.log_phase("active", M + 3000, M + 3050);
    ASSERT_TRUE(ahead.has_value());
    // The id leaves out the row's 50 seconds, and the 100 since its start count instead: 2700 +
    // 100 = 2800.
    EXPECT_EQ(today(PhaseInProgress{LogicalPhase::Active, M + 3000, *ahead}, M + 3100), (Stats{2800, 100, 200, 2}));
    EXPECT_EQ(today(std::nullopt, M + 3100), (Stats{2750, 100, 200, 2}));
    // 100 seconds since midnight come on top of 2750, but no third session, as this one began
    // yesterday.
    EXPECT_EQ(today(PhaseInProgress{LogicalPhase::Active, M - 100, std::nullopt}, M + 100), (Stats{2850, 100, 200, 2}));

    // A row across midnight of a name the program does not know counts nowhere.
    db.log_phase("nap", M - 10, M + 400);
    // The nap began after the break and now stands as the row across midnight, so the break's 200
    // seconds drop out as well.
    EXPECT_EQ(today(std::nullopt, M + 3100), (Stats{2750, 100, 0, 2}));
}

// The rows already stored carry these names: they must read back as before.
TEST(LogicalPhaseNames, AreTheStoredOnesBothWays) {
    const struct {
        LogicalPhase phase;
        std::string_view name;
    } cases[] = {
        {LogicalPhase::Active, "active"}, {LogicalPhase::Overtime, "overtime"}, {LogicalPhase::Break, "break"}};
    for (const auto& c : cases) {
        EXPECT_EQ(logical_phase_name(c.phase), c.name);
        EXPECT_EQ(logical_phase_named(c.name), c.phase);
    }
    // Only the exact stored spelling is known; these others give no phase, not a default one.
    for (const std::string_view other : {"Active", "BREAK", "nap", ""}) {
        EXPECT_EQ(logical_phase_named(other), std::nullopt);
    }
}

TEST_F(StatsTest, ErrorTexts) {
    exec(path, "DROP TABLE phases");
    auto answer = get_stats(stats, 0);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "no such table: phases");

    // No log has been put into this one, so the text is the program's own and not one from SQLite.
    StatsConnection unavailable;
    answer = get_stats(unavailable, 0);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "stats database unavailable");
}

}  // namespace
}  // namespace calmora
