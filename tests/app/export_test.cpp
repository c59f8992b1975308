// `calmora --export-csv`: the phase log as CSV on standard output, from the
// real executable, with no window and beside a running copy.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <csignal>

#include "app/app_test.h"
#include "base/unique_fd.h"
#include "db/phase_log.h"
#include "db/sqlite_handles.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;
using ExportCsv = AppTest;

TEST_F(ExportCsv, WritesEveryRowAndNothingElse) {
    ScopedEnv zone;
    zone.set("TZ", "UTC");
    EXPECT_EQ(output_of({CALMORA_EXECUTABLE, "--export-csv"}), "phase,started,ended,duration_secs\n");
    EXPECT_FALSE(std::filesystem::exists(database()));  // nothing made for it

    auto& calmora = launch();
    ASSERT_TRUE(main_page_ready());
    {
        auto log = PhaseLog::open(database().string());
        ASSERT_TRUE(log);
        ASSERT_TRUE(log->log_phase("active", 1'765'000'000, 1'765'002'700));
        ASSERT_TRUE(log->log_phase("break", 1'765'002'700, 1'765'003'000));
    }
    EXPECT_EQ(output_of({CALMORA_EXECUTABLE, "--export-csv"}),
              "phase,started,ended,duration_secs\n"
              "active,2025-12-06T05:46:40+00:00,2025-12-06T06:31:40+00:00,2700\n"
              "break,2025-12-06T06:31:40+00:00,2025-12-06T06:36:40+00:00,300\n");
    // The running copy was not asked to do anything.
    EXPECT_FALSE(calmora.logs("reopen: single-instance relaunch — showing the main window (show_main)", 0s));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

// What one run of `calmora --export-csv` wrote and how it ended.
CommandRun run_export() { return run_captured({CALMORA_EXECUTABLE, "--export-csv"}, 60s); }

// Another program holds the log in exclusive locking mode and has written
// five rows that are still in its write-ahead log; it says "held" on
// descriptor 3 and keeps the lock until it is ended.
constexpr const char* kExclusiveHolder = R"py(
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA locking_mode = EXCLUSIVE")
for i in range(5):
    db.execute("INSERT INTO phases (phase, started, ended, duration) VALUES ('break', ?, ?, 10)",
               (1765010000 + i * 100, 1765010010 + i * 100))
os.write(3, b"held\n")
time.sleep(600)
)py";

// Rows the holder keeps to itself are never left out of an export that
// says it succeeded: it waits a while, then fails, prints nothing and says
// why. Once the holder is gone its rows are there.
TEST_F(ExportCsv, ALogHeldByAnotherProgramIsExportedWholeOrNotAtAll) {
    std::filesystem::create_directories(desktop_.data_dir());
    {
        auto log = PhaseLog::open(database().string());
        ASSERT_TRUE(log);
        for (int64_t i = 0; i < 11; ++i) {
            ASSERT_TRUE(log->log_phase("active", 1'765'000'000 + i * 60, 1'765'000'050 + i * 60));
        }
    }
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    UniqueFd report(ends[0]);
    std::optional<ChildProcess> holder;
    {
        const UniqueFd write_end(ends[1]);
        holder.emplace(std::vector<std::string>{"/usr/bin/python3", "-c", kExclusiveHolder, database().string()},
                       ChildIo{.report_fd = write_end.get()});
    }
    ASSERT_EQ(read_line(report.get(), 30s), "held");
    ASSERT_GT(std::filesystem::file_size(database().string() + "-wal"), 0u);

    const auto refused = run_export();
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("export: could not read " + database().string() +
                               ": database is locked — nothing exported\n"),
              std::string::npos)
        << refused.err;

    holder.reset();  // ended: the lock goes, its rows stay in the write-ahead log
    const auto whole = run_export();
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(std::ranges::count(whole.out, '\n'), 1 + 16) << whole.out;
}

struct ReadOnlyLog {
    const char* name;
    bool rows_left_in_journal;  // by a writer that never checkpointed
};

void PrintTo(const ReadOnlyLog& log, std::ostream* out) { *out << log.name; }

// A data folder on a file system mounted read-only, where SQLite cannot
// make its shared-memory file: the log is then read as a file nobody
// changes, but only while that file is the whole log.
class ExportFromReadOnlyFolder : public ExportCsv, public testing::WithParamInterface<ReadOnlyLog> {
protected:
    void SetUp() override {
        const auto mount_point = desktop_.home() / "read-only";
        auto mounted = test::TmpfsMount::mount(mount_point);
        if (!mounted) GTEST_SKIP() << mounted.error();
        mounted_.emplace(std::move(*mounted));
        desktop_.env().set("XDG_DATA_HOME", mount_point.string());
        std::filesystem::create_directories(mount_point / "com.calmora.app");
        log_ = mount_point / "com.calmora.app" / "calmora.db";
    }
    std::optional<test::TmpfsMount> mounted_;
    std::filesystem::path log_;
};

TEST_P(ExportFromReadOnlyFolder, TheFileAloneIsReadOnlyWhenItIsTheWholeLog) {
    {
        auto log = PhaseLog::open(log_.string());
        ASSERT_TRUE(log);
        for (int64_t i = 0; i < 11; ++i) ASSERT_TRUE(log->log_phase("active", i * 100, i * 100 + 60));
    }
    if (GetParam().rows_left_in_journal) {
        sqlite3* raw = nullptr;
        sqlite3_open(log_.c_str(), &raw);
        SqlitePtr writer(raw);
        ASSERT_EQ(sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "INSERT INTO phases (phase, started, ended, duration) VALUES ('break', 1100, 1110, 10)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    std::filesystem::remove(log_.string() + "-shm");
    ASSERT_EQ(std::filesystem::exists(log_.string() + "-wal"), GetParam().rows_left_in_journal);
    ASSERT_TRUE(mounted_->make_read_only());

    const auto run = run_export();
    if (GetParam().rows_left_in_journal) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("export: could not read " + log_.string() +
                               ": unable to open database file, and its journal holds rows that cannot be read "
                               "without it — nothing exported\n"),
                  std::string::npos)
            << run.err;
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(std::ranges::count(run.out, '\n'), 1 + 11) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, ExportFromReadOnlyFolder,
                         testing::Values(ReadOnlyLog{"Closed", false}, ReadOnlyLog{"WithRowsLeftInItsJournal", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
