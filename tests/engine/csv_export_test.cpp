/*
 * Checks how a timestamp is written with its UTC offset, how the phase log becomes CSV text, and
 * how the command-line export behaves while another connection holds the database. The fixture
 * tests add rows through a PhaseLog and collect what write_csv hands to its callback, whose return
 * value decides whether the export goes on. The last test runs the whole export to standard
 * output, so it has to set XDG_DATA_HOME and fill the database under it first.
 */
#include "engine/csv_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace calmora {
namespace {

using test::TimeZone;

// The spring pair is one second apart, yet the clock jumps from 01:59:59 to 03:00:00. The autumn
// pair is 3600 seconds apart and shows the same clock time, so only the offset tells them apart. A
// time too large for a date comes out as its plain number.
TEST(CsvExport, LocalTimesCarryTheOffsetThatAppliedThen) {
    const struct {
        const char* zone;
        int64_t at;
        const char* shown;
    } cases[] = {
        {"UTC", 0, "1970-01-01T00:00:00+00:00"},
        {"Europe/Berlin", 1'774'745'999, "2026-03-29T01:59:59+01:00"},  // the last second of winter time
        {"Europe/Berlin", 1'774'746'000, "2026-03-29T03:00:00+02:00"},
        {"Europe/Berlin", 1'792'886'400, "2026-10-25T02:00:00+02:00"},  // the first of the two 02:00s
        {"Europe/Berlin", 1'792'890'000, "2026-10-25T02:00:00+01:00"},
        {"Asia/Kathmandu", 1'766'000'000, "2025-12-18T01:18:20+05:45"},
        {"America/St_Johns", 1'766'000'000, "2025-12-17T16:03:20-03:30"},
        {"UTC", std::numeric_limits<int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZone zone(c.zone);
        EXPECT_EQ(local_iso8601(c.at), c.shown);
    }
}

class CsvOfLog : public testing::Test {
protected:
    // dir_ is declared before log_, so the folder exists when the database is opened in it and is
    // destroyed only after the log.
    CsvOfLog() : log_(std::move(*PhaseLog::open((dir_.path() / "calmora.db").string()))) {}
    test::TempDir dir_;
    PhaseLog log_;
    TimeZone zone_{"UTC"};
};

TEST_F(CsvOfLog, OneLineARowOldestFirstWithOddNamesQuoted) {
    // The latest row goes in first, so the expected order can only come from the start times, not
    // from the order of insertion.
    ASSERT_TRUE(log_.log_phase("break", 3600, 3900));
    ASSERT_TRUE(log_.log_phase("active", 0, 1800));
    ASSERT_TRUE(log_.log_phase("say \"hi\", then", 1800, 1700));  // not one of ours, and ending before it began
    std::string csv;
    ASSERT_TRUE(write_csv(log_, [&](std::string_view chunk) {
        csv += chunk;
        return true;
    }));
    EXPECT_EQ(csv,
              "phase,started,ended,duration_secs\n"
              "active,1970-01-01T00:00:00+00:00,1970-01-01T00:30:00+00:00,1800\n"
              "\"say \"\"hi\"\", then\",1970-01-01T00:30:00+00:00,1970-01-01T00:28:20+00:00,-100\n"
              "break,1970-01-01T01:00:00+00:00,1970-01-01T01:05:00+00:00,300\n");
}

TEST_F(CsvOfLog, AWriteThatFailsStopsTheExport) {
    ASSERT_TRUE(log_.exec("BEGIN"));
    for (int64_t i = 0; i < 5000; ++i) ASSERT_TRUE(log_.log_phase("active", i * 60, i * 60 + 50));
    ASSERT_TRUE(log_.exec("COMMIT"));
    int chunks = 0;
    // The first call returns true (1 < 2) and the second false (2 < 2). The 5000 rows are there to
    // make the text long enough for a second chunk.
    const auto written = write_csv(log_, [&](std::string_view) { return ++chunks < 2; });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "write failed");
    EXPECT_EQ(chunks, 2);  // nothing handed on after the failure
}

// `calmora --export-csv` while another program holds the log in exclusive
// locking mode with five rows still in its write-ahead log: nothing on
// standard output and status 1 while the lock stays, every row once it
// goes within the wait.
TEST(ExportToStdout, AHeldLogIsWaitedForAndNeverExportedInPart) {
    test::TempDir home;
    test::ScopedEnv env;
    env.set("XDG_DATA_HOME", home.path().string());
    const auto dir = home.path() / "com.calmora.app";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "calmora.db").string();
    {
        auto log = PhaseLog::open(path);
        ASSERT_TRUE(log);
        for (int64_t i = 0; i < 11; ++i) ASSERT_TRUE(log->log_phase("active", i * 100, i * 100 + 60));
    }
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    SqlitePtr holder(raw);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int64_t i = 11; i < 16; ++i) {
        const auto sql = "INSERT INTO phases (phase, started, ended, duration) VALUES ('break', " +
                         std::to_string(i * 100) + ", " + std::to_string(i * 100 + 10) + ", 10)";
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    }

    int status = -1;
    testing::internal::CaptureStdout();
    const auto lines = test::capture_log([&] { status = export_csv_to_stdout(); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines,
              std::vector<std::string>{"export: could not read " + path + ": database is locked — nothing exported"});

    // Resetting the holder closes the connection, which gives up its lock while the second export
    // is already waiting.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    testing::internal::CaptureStdout();
    status = export_csv_to_stdout();
    const auto csv = testing::internal::GetCapturedStdout();
    release.join();
    EXPECT_EQ(status, 0);
    // The header, the 11 rows written at first and the 5 from the write-ahead log.
    EXPECT_EQ(std::ranges::count(csv, '\n'), 1 + 16) << csv;
}

}  // namespace
}  // namespace calmora
