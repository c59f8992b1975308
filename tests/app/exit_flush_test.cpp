// Quitting writes the phase in progress to the database, whichever way the
// program is asked to end.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <thread>

#include "app/app_test.h"
#include "app/phase_rows.h"

namespace calmora::test {
namespace {

enum class Quit { Sigterm, CtrlQ, DisplayLost };


class ExitFlush : public AppTest, public testing::WithParamInterface<Quit> {
protected:
    void ask_to_quit(CalmoraProcess& calmora, const DesktopWindow& main) {
        if (GetParam() == Quit::Sigterm) calmora.signal(SIGTERM);
        else if (GetParam() == Quit::CtrlQ) ASSERT_TRUE(type_keys(main, {"ctrl+q"}));
        else desktop_.crash_display();  // a crashed X server, or one gone at logout before SIGTERM
    }
    // Asked to quit, the program ends well; a lost display is a failure,
    // said so in the log and the exit status.
    int expected_status() const { return GetParam() == Quit::DisplayLost ? 1 : 0; }
};

TEST_P(ExitFlush, WritesTheActivePhaseUpToTheExit) {
    const int64_t launched = wall_seconds();
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    const auto main = wait_for_window("Calmora");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main_page_ready());
    // A phase shorter than a second leaves no row. The phase begins at
    // start-up, which under a sanitizer and load can take seconds.
    const int64_t ready = wall_seconds();
    while (wall_seconds() < ready + 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const int64_t asked = wall_seconds();
    ask_to_quit(calmora, *main);
    ASSERT_EQ(calmora.wait(), expected_status());
    const int64_t ended = wall_seconds();

    const auto rows = phase_rows(database());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_GE(rows[0].started, launched);
    EXPECT_LE(rows[0].started, asked);
    EXPECT_GE(rows[0].ended, asked);
    EXPECT_LE(rows[0].ended, ended);
    EXPECT_EQ(rows[0].duration, rows[0].ended - rows[0].started);
    EXPECT_TRUE(calmora.logs("flushed final phase 'active' (" + std::to_string(rows[0].duration) + "s) on exit",
                             std::chrono::seconds(0)));
    if (GetParam() == Quit::DisplayLost) {
        EXPECT_TRUE(calmora.logs("display: the connection to the display is lost — writing the phase in progress "
                                 "and ending",
                                 std::chrono::seconds(0)));
    }
}

std::string name_of(const testing::TestParamInfo<Quit>& info) {
    switch (info.param) {
        case Quit::Sigterm: return "Sigterm";
        case Quit::CtrlQ: return "CtrlQ";
        case Quit::DisplayLost: break;
    }
    return "DisplayLost";
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitFlush, testing::Values(Quit::Sigterm, Quit::CtrlQ, Quit::DisplayLost), name_of);

}  // namespace
}  // namespace calmora::test
