// Rows the exit could not write: kept beside the log, written at the next
// start, and never taken from a file that is not the program's own.

#include "engine/kept_rows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "db/sqlite_handles.h"
#include "engine/phase_flush.h"
#include "engine/ticker.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

int64_t row_count(const std::filesystem::path& log) {
    auto db = PhaseLog::open(log.string());
    auto stmt = db->prepare("SELECT COUNT(*) FROM phases");
    sqlite3_step(stmt->get());
    return sqlite3_column_int64(stmt->get(), 0);
}

struct OddFile {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string why;
};

void PrintTo(const OddFile& odd, std::ostream* out) { *out << odd.name; }

void write_text(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

class OddKeptFile : public testing::TestWithParam<OddFile> {};

TEST_P(OddKeptFile, IsLeftAsItIsAndNothingIsTakenFromIt) {
    test::TempDir dir;
    const auto log = dir.path() / "calmora.db";
    const auto kept = kept_rows_path(log);
    GetParam().make(kept);
    const auto started = test::capture_log([&] { EXPECT_TRUE(open_phase_log(log, 300)); });
    EXPECT_EQ(std::ranges::count(started, "kept rows: " + kept.string() + " left as it is: " + GetParam().why), 1)
        << testing::PrintToString(started);
    EXPECT_EQ(row_count(log), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept)));

    // An exit that cannot write does not overwrite it either, and says what it lost.
    const auto exit = test::capture_log([&] { keep_rows(log, {{{LogicalPhase::Break, 10, 20, std::nullopt}}, {}}); });
    EXPECT_EQ(exit, std::vector<std::string>{"exit flush: lost 1 row(s): " + kept.string() +
                                             " holds rows that cannot be read (" + GetParam().why + ")"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, OddKeptFile,
    testing::Values(
        OddFile{"Folder", [](const auto& path) { std::filesystem::create_directory(path); }, "not a regular file"},
        OddFile{"Fifo", [](const auto& path) { ::mkfifo(path.c_str(), 0600); }, "not a regular file"},
        OddFile{"EndBeforeStart", [](const auto& path) { write_text(path, "phase\tactive\t10\t5\t-\n"); },
                "not rows this program kept"},
        OddFile{"UnknownPhase", [](const auto& path) { write_text(path, "phase\tnap\t1\t2\t-\n"); },
                "not rows this program kept"},
        OddFile{"UnknownEvent", [](const auto& path) { write_text(path, "event\t1\tclicked\t-\n"); },
                "not rows this program kept"},
        OddFile{"CutShort", [](const auto& path) { write_text(path, "phase\tactive\t1\t2\t-\nphase\tbreak\t2"); },
                "not rows this program kept"},
        OddFile{"TooLong",
                [](const auto& path) {
                    std::string text;
                    while (text.size() <= 1024 * 1024) text += "phase\tactive\t1\t2\t-\n";
                    write_text(path, text);
                },
                "larger than 1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk left nearly full, with a write-ahead log grown by many small
// writes: emptying it first makes room for the exit's rows.
TEST(NearlyFullDisk, TheExitFlushEmptiesTheWriteAheadLogAndWritesEveryRow) {
    test::TempDir dir;
    auto disk = test::TmpfsMount::mount(dir.path() / "disk", 2 * 1024 * 1024);
    if (!disk) GTEST_SKIP() << disk.error();
    const auto log = disk->path() / "calmora.db";
    ASSERT_TRUE(PhaseLog::open(log.string()).has_value());  // closed: the schema is in the file itself

    // Another connection that rewrites one row, never checkpointing, stays
    // open: the last connection to close would empty the log itself.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(log.c_str(), &raw), SQLITE_OK);
    SqlitePtr grower(raw);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO phases (phase, started, ended, duration) VALUES ('active', 0, 1, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto wal = disk->path() / "calmora.db-wal";
    for (int64_t ended = 2; std::filesystem::file_size(wal) < 1024 * 1024; ++ended) {
        const auto update = "UPDATE phases SET ended = " + std::to_string(ended) + " WHERE started = 0";
        ASSERT_EQ(sqlite3_exec(raw, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    test::fill_disk(disk->path());

    PhaseQueue phases;
    phases.current = {LogicalPhase::Active, 100, std::nullopt};
    phases.unwritten.push_back({LogicalPhase::Break, 40, 100, std::nullopt});
    const auto lines = test::capture_log([&] { flush_final_phase(phases, log, 130); });
    EXPECT_EQ(lines, std::vector<std::string>{"flushed final phase 'active' (30s) on exit"});
    grower.reset();
    std::filesystem::remove(disk->path() / "filler");
    EXPECT_EQ(row_count(log), 3);
}

}  // namespace
}  // namespace calmora
