// `calmora --export-csv`: the phase log as CSV on standard output, from the
// real executable, with no window and beside a running copy.

#include <gtest/gtest.h>

#include <csignal>

#include "app/app_test.h"
#include "db/phase_log.h"
#include "support/scoped_env.h"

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

}  // namespace
}  // namespace calmora::test
