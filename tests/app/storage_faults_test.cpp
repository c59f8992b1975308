// The timer keeps going whatever happens to where it keeps its records: a
// data folder it cannot use, a phase log another process holds locked for a
// while across a change of phase.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

#include "app/app_test.h"
#include "app/page_test.h"
#include "app/phase_rows.h"
#include "db/phase_log.h"
#include "db/sqlite_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Folder {
    const char* name;
    const char* xdg_data_home;  // null: the usual ~/.local/share
    bool file_in_its_place;
};

void PrintTo(const Folder& folder, std::ostream* out) { *out << folder.name; }

class UnusableDataFolder : public PageTest, public testing::WithParamInterface<Folder> {
protected:
    void SetUp() override {
        if (GetParam().xdg_data_home) desktop_.env().set("XDG_DATA_HOME", GetParam().xdg_data_home);
        if (GetParam().file_in_its_place) {
            std::filesystem::create_directories(desktop_.data_dir().parent_path());
            std::ofstream(desktop_.data_dir()) << "not a folder";
        }
        start();
    }
    json call(const std::string& cmd, const json& args = json::object()) {
        return driver().execute_async(R"(
            const done = arguments[arguments.length - 1];
            window.calmora.invoke(arguments[0], arguments[1])
                .then((value) => done({value}), (error) => done({error: String(error)}));
        )",
                                      json::array({cmd, args}));
    }
};

TEST_P(UnusableDataFolder, TheTimerRunsWithoutItAndSaysWhy) {
    ASSERT_TRUE(main_page_loaded());
    const auto first = call("get_state");
    std::this_thread::sleep_for(2500ms);
    const auto later = call("get_state");
    ASSERT_TRUE(first.contains("value") && later.contains("value")) << first << later;
    EXPECT_LT(later["value"]["remaining"], first["value"]["remaining"]) << "the countdown stands still";
    EXPECT_EQ(call("get_stats", {{"since", 0}}), (json{{"error", "stats database unavailable"}}));

    // The ticker says its own failure from its thread, whenever it gets
    // there: nothing orders that line before the page's calls.
    const auto lines = [&] { return log_messages(read_file(driver_log())); };
    const auto logged = [&](std::string_view start) {
        return eventually(
            [&] { return std::ranges::any_of(lines(), [&](const auto& line) { return line.starts_with(start); }); },
            kAppears, kLookAgain);
    };
    EXPECT_TRUE(logged("DB open failed: ")) << testing::PrintToString(lines());
    EXPECT_TRUE(logged("stats DB open failed: ")) << testing::PrintToString(lines());
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableDataFolder,
                         testing::Values(Folder{"AFileInItsPlace", nullptr, true},
                                         Folder{"OnAReadOnlyFileSystem", "/proc/self/calmora-data", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data folder on a file system mounted read-only, holding today's log:
// nothing new can be stored, but today's totals still show.
class ReadOnlyDataFolder : public UnusableDataFolder {
protected:
    void SetUp() override {
        const auto mount_point = desktop_.home() / "read-only";
        auto mounted = test::TmpfsMount::mount(mount_point);
        if (!mounted) GTEST_SKIP() << mounted.error();
        mounted_.emplace(std::move(*mounted));
        desktop_.env().set("XDG_DATA_HOME", mount_point.string());
        const auto data_dir = mount_point / "com.calmora.app";
        std::filesystem::create_directories(data_dir);
        {
            auto log = PhaseLog::open((data_dir / "calmora.db").string());
            ASSERT_TRUE(log.has_value());
            written_ = std::time(nullptr);
            ASSERT_TRUE(log->log_phase("active", written_ - 90, written_ - 30).has_value());
        }
        ASSERT_TRUE(mounted_->make_read_only());
        start();
    }
    std::optional<test::TmpfsMount> mounted_;
    int64_t written_ = 0;  // the stored session ended half a minute before
};

// The stored session, and the one in progress since the program started.
TEST_P(ReadOnlyDataFolder, TodaysTotalsStillShow) {
    ASSERT_TRUE(main_page_loaded());
    const auto totals = call("get_stats", {{"since", 0}})["value"];
    EXPECT_EQ(totals["activeSessions"], 2);
    const int64_t running = totals["activeSecs"].get<int64_t>() - 60;
    EXPECT_GE(running, 0) << totals;
    EXPECT_LE(running, static_cast<int64_t>(std::time(nullptr)) - written_) << totals;
    const auto lines = log_messages(read_file(driver_log()));
    EXPECT_TRUE(std::ranges::any_of(lines, [](const auto& line) { return line.starts_with("stats DB open failed: "); }));
    EXPECT_NE(std::ranges::find(lines, "stats DB opened read-only — today's totals show, new phases are not stored"),
              lines.end());
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyDataFolder, testing::Values(Folder{"WithTodaysLog", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using OddPhaseLog = AppTest;

// A FIFO where the log belongs would block whoever opens it for reading:
// every connection refuses it and says so, the program runs on without a
// log, ends on SIGTERM, and the export fails at once. The FIFO stays.
TEST_F(OddPhaseLog, AFifoInItsPlaceIsRefusedAndTheProgramRunsWithoutIt) {
    std::filesystem::create_directories(desktop_.data_dir());
    ASSERT_EQ(::mkfifo(database().c_str(), 0600), 0);
    auto& calmora = launch();
    const std::string refusal = "calmora.db is a FIFO, not a regular file";
    EXPECT_TRUE(calmora.logs("stats DB open failed: " + refusal));
    EXPECT_TRUE(calmora.logs("DB open failed: " + refusal));  // the ticker's phase writer: it started
    ASSERT_TRUE(main_page_ready());

    EXPECT_EQ(run_command({CALMORA_EXECUTABLE, "--export-csv"}, 30s), 1);

    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
    EXPECT_TRUE(calmora.logs("exit flush: DB open failed: " + refusal, 0s));
    EXPECT_TRUE(std::filesystem::is_fifo(database()));
}

class LockedPhaseLog : public AppTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json") << R"({"idleSecs": 5})";
    }
};

// Held for ten seconds across a change of phase: the change is on time, the
// failure is logged once, and the row is written once the lock goes.
TEST_F(LockedPhaseLog, AChangeOfPhaseWaitsForTheLockAndIsWrittenAfterIt) {
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    ASSERT_TRUE(main_page_ready());

    sqlite3* raw = nullptr;
    sqlite3_open(database().c_str(), &raw);
    SqlitePtr holder(raw);
    // A row the writer is storing just then is waited for, not taken for a failure.
    sqlite3_busy_timeout(raw, 5000);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto locked = std::chrono::steady_clock::now();
    // On a slow start a break may have begun already: its row came before the lock.
    const auto rows_before = phase_rows(database()).size();
    // One move ends a break, if there is one; five seconds without input
    // then turn the session into a break.
    output_of({"xdotool", "mousemove_relative", "1", "1"});
    // Either change ends its phase at this input: a break as the input comes,
    // a session at its last input.
    const int64_t moved = std::time(nullptr);
    // Each change logged is one row. Counted against the rows stored before
    // the lock, the change awaited is one the lock holds back, even one that
    // came as the lock was taken.
    ASSERT_TRUE(eventually(
        [&] {
            return static_cast<size_t>(std::ranges::count_if(calmora.log(), [](const auto& line) {
                       return line.starts_with("logged phase ");
                   })) > rows_before;
        },
        20s, 200ms));
    ASSERT_TRUE(calmora.logs("failed to log phase: database is locked"));
    std::this_thread::sleep_until(locked + 10s);
    EXPECT_EQ(phase_rows(database()).size(), rows_before);  // nothing got past the lock
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);

    ASSERT_TRUE(calmora.logs("phase log writable again — writing the kept phases"));
    ASSERT_TRUE(eventually([&] { return phase_rows(database()).size() > rows_before; }));
    const auto row = phase_rows(database())[rows_before];
    EXPECT_LE(row.ended, moved + 2);  // written as it was when it happened,
    EXPECT_GE(row.ended, moved - 1);  // not when the lock went
    EXPECT_EQ(std::ranges::count(calmora.log(), "failed to log phase: database is locked"), 1);

    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
