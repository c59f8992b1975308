// Finished phases when the database is held by another process: the timer
// goes on, nothing is lost, and the exit neither hangs nor claims a row it
// could not write.

#include "engine/phase_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "db/history.h"
#include "db/sqlite_handles.h"
#include "engine/phase_flush.h"
#include "engine/ticker.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

// Another process's connection holding the write lock, as `sqlite3` in a
// terminal would with BEGIN IMMEDIATE.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        conn_.reset(raw);
        EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void release() { sqlite3_exec(conn_.get(), "COMMIT", nullptr, nullptr, nullptr); }

private:
    SqlitePtr conn_;
};

struct Row {
    std::string phase;
    int64_t started, ended;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const std::string& path) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    SqlitePtr conn(raw);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT phase, started, ended FROM phases ORDER BY id", -1, &stmt, nullptr);
    StatementPtr owned(stmt);
    std::vector<Row> found;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        found.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1),
                         sqlite3_column_int64(stmt, 2)});
    }
    return found;
}

class PhaseWriterTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("calmora.db");
    std::shared_ptr<PhaseQueue> phases = std::make_shared<PhaseQueue>();

    void SetUp() override {
        ASSERT_TRUE(PhaseLog::open(path).has_value());
        phases->current = {LogicalPhase::Active, 100, std::nullopt};
    }
    void finish(LogicalPhase phase, int64_t started, int64_t ended) {
        {
            std::lock_guard lock(phases->mutex);
            phases->unwritten.push_back({phase, started, ended, std::nullopt});
        }
        phases->changed.notify_all();
    }
    bool all_written() {
        std::lock_guard lock(phases->mutex);
        return phases->unwritten.empty() && !phases->writing;
    }
};

TEST_F(PhaseWriterTest, RowsWaitOutALockInOrderAndTheFailureIsLoggedOnce) {
    const auto lines = test::capture_log([&] {
        PhaseWriter writer(phases, std::move(*PhaseLog::open(path)), 20ms);
        WriteLock lock(path);
        finish(LogicalPhase::Active, 100, 160);
        finish(LogicalPhase::Overtime, 160, 170);
        std::this_thread::sleep_for(600ms);  // longer than one attempt waits: some fail
        EXPECT_FALSE(all_written());
        finish(LogicalPhase::Break, 170, 200);
        lock.release();
        ASSERT_TRUE(test::eventually([&] { return all_written(); }));
    });
    EXPECT_EQ(rows(path), (std::vector<Row>{{"active", 100, 160}, {"overtime", 160, 170}, {"break", 170, 200}}));
    EXPECT_EQ(std::ranges::count(lines, "failed to log phase: database is locked"), 1) << testing::PrintToString(lines);
    EXPECT_EQ(std::ranges::count(lines, "phase log writable again — writing the kept phases"), 1) << testing::PrintToString(lines);
}

TEST_F(PhaseWriterTest, ExitFlushWritesTheKeptRowsThenTheFinalOne) {
    finish(LogicalPhase::Active, 40, 100);  // no writer: left for the exit
    const auto lines = test::capture_log([&] { flush_final_phase(*phases, dir.path() / "calmora.db", 130); });
    EXPECT_EQ(rows(path), (std::vector<Row>{{"active", 40, 100}, {"active", 100, 130}}));
    EXPECT_EQ(lines, std::vector<std::string>{"flushed final phase 'active' (30s) on exit"});
    // Closed: a writer started now takes nothing, and a second flush writes nothing.
    PhaseWriter writer(phases, std::move(*PhaseLog::open(path)), 20ms);
    flush_final_phase(*phases, dir.path() / "calmora.db", 140);
    EXPECT_EQ(rows(path).size(), 2u);
}

// What a lock held past the exit's patience keeps out of the log waits in a
// file beside it, and the next start writes it.
TEST_F(PhaseWriterTest, ExitFlushKeepsWhatALockedDatabaseRefusesForTheNextStart) {
    const auto kept = dir.path() / "calmora.db.unwritten";
    finish(LogicalPhase::Active, 40, 100);
    {
        std::lock_guard lock(phases->mutex);
        phases->events.push_back({90, "postponed", 5});
    }
    WriteLock lock(path);
    const auto lines = test::capture_log([&] { flush_final_phase(*phases, dir.path() / "calmora.db", 130, 100ms); });
    EXPECT_TRUE(rows(path).empty());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "exit flush: could not checkpoint the log — database is locked",
                         "exit flush: could not write phase 'active' (60s) — database is locked",
                         "exit flush: could not write final phase 'active' (30s) — database is locked",
                         "exit flush: could not write break-window event 'postponed' — database is locked",
                         "exit flush: kept 3 row(s) in " + kept.string() + " for the next start",
                     }));

    // Locked again at the next exit: its rows join the first ones.
    auto next_run = std::make_shared<PhaseQueue>();
    next_run->current = {LogicalPhase::Break, 200, std::nullopt};
    flush_final_phase(*next_run, dir.path() / "calmora.db", 260, 100ms);
    lock.release();

    const auto started = test::capture_log([&] { EXPECT_TRUE(open_phase_log(dir.path() / "calmora.db", 300)); });
    EXPECT_EQ(rows(path), (std::vector<Row>{{"active", 40, 100}, {"active", 100, 130}, {"break", 200, 260}}));
    EXPECT_EQ(std::ranges::count(started, "kept rows: wrote 4 row(s) kept at the last exit"), 1)
        << testing::PrintToString(started);
    EXPECT_FALSE(std::filesystem::exists(kept));
    auto db = PhaseLog::open(path);
    EXPECT_EQ(events_between(*db, 0, 1000)->size(), 1u);
}

// The row the writer is writing when the exit comes is its own: the flush
// neither writes it a second time nor waits long for it.
TEST_F(PhaseWriterTest, ExitFlushLeavesTheWritersRowInHandToIt) {
    {
        std::lock_guard lock(phases->mutex);
        phases->unwritten.push_back({LogicalPhase::Active, 40, 100, std::nullopt});
        phases->unwritten.push_back({LogicalPhase::Break, 100, 110, std::nullopt});
        phases->writing = true;  // as if the writer had the front row in hand
    }
    flush_final_phase(*phases, dir.path() / "calmora.db", 130, 100ms);
    EXPECT_EQ(rows(path), (std::vector<Row>{{"break", 100, 110}, {"active", 100, 130}}));
}

}  // namespace
}  // namespace calmora
