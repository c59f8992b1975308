// The window process is only the windows: killed, hung or left alone by a
// killed core, it never stops the timer or costs a row. The next window
// needed starts a new one.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

#include "app/app_test.h"
#include "app/phase_rows.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// The window process the core started, if it runs; 0 otherwise.
pid_t window_process_of(pid_t core) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(calmora-windows)") == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == core && state != 'Z') return std::stoi(entry.path().filename().string());
    }
    return 0;
}


class WindowFaults : public AppTest {
protected:
    // The program with its main window shown and its page started, and its window process.
    pid_t launched_with_main_window(CalmoraProcess*& calmora) {
        calmora = &launch();
        if (!wait_for_window("Calmora") || !main_page_ready()) return 0;
        return window_process_of(calmora->pid());
    }

    // A second launch brings the main window back, from a new window process.
    void second_launch_shows_the_main_window(pid_t before, CalmoraProcess& calmora) {
        CalmoraProcess second(desktop_.home() / "second-stderr.log");
        EXPECT_EQ(second.wait(), 0);
        EXPECT_TRUE(wait_for_window("Calmora"));
        const pid_t after = window_process_of(calmora.pid());
        EXPECT_NE(after, 0);
        EXPECT_NE(after, before);
    }

    // Ends the program and reads its rows: the whole run is one active phase.
    void one_active_row_from(int64_t launched, CalmoraProcess& calmora) {
        const int64_t asked = wall_seconds();
        calmora.signal(SIGTERM);
        ASSERT_EQ(calmora.wait(), 0);
        const auto rows = phase_rows(database());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].phase, "active");
        EXPECT_GE(rows[0].started, launched);
        EXPECT_GE(rows[0].ended, asked);
    }
};

// Killed with the main window shown, then again with it hidden (closed,
// within the delay before the window process would end of itself).
TEST_F(WindowFaults, KilledShownOrHiddenTheTimerGoesOnAndASecondLaunchBringsTheWindowBack) {
    const int64_t launched = wall_seconds();
    CalmoraProcess* calmora = nullptr;
    pid_t windows = launched_with_main_window(calmora);
    ASSERT_NE(windows, 0);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (!shown) {
            const auto main = wait_for_window("Calmora");
            ASSERT_TRUE(main);
            ASSERT_EQ(run_command({"wmctrl", "-i", "-c", main->id}), 0);
        }
        kill(windows, SIGKILL);
        EXPECT_TRUE(wait_until_hidden("Calmora"));
        EXPECT_TRUE(eventually([&] { return window_process_of(calmora->pid()) == 0; }, 10s, 50ms));
        second_launch_shows_the_main_window(windows, *calmora);
        windows = window_process_of(calmora->pid());
    }
    const auto log = calmora->log();
    EXPECT_EQ(std::ranges::count(log, "window process: killed by signal 9 — the timer goes on; the next window "
                                      "needed starts a new one"),
              2);
    one_active_row_from(launched, *calmora);
}

TEST_F(WindowFaults, AHungWindowProcessIsEndedAndReplaced) {
    const int64_t launched = wall_seconds();
    CalmoraProcess* calmora = nullptr;
    const pid_t windows = launched_with_main_window(calmora);
    ASSERT_NE(windows, 0);
    kill(windows, SIGSTOP);
    EXPECT_TRUE(calmora->logs("window process: no answer for 10000 ms — ending it"));
    EXPECT_TRUE(calmora->logs(
        "window process: killed by signal 9 — the timer goes on; the next window needed starts a new one"));
    second_launch_shows_the_main_window(windows, *calmora);
    one_active_row_from(launched, *calmora);
}

// Killed just before the break is due, the break window opens all the same.
TEST_F(WindowFaults, KilledBeforeTheBreakTheBreakWindowStillOpens) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({ "idleSecs": 15 })";
    CalmoraProcess* calmora = nullptr;
    const pid_t windows = launched_with_main_window(calmora);
    ASSERT_NE(windows, 0);
    // A slow start may have used up idle seconds: the break is due fifteen
    // seconds after this input, well after the kill even on a busy machine.
    ASSERT_TRUE(move_pointer(30, 30));
    kill(windows, SIGKILL);
    ASSERT_TRUE(calmora->logs("break started — opening break window"));
    EXPECT_TRUE(wait_for_window("Calmora — break"));
    EXPECT_NE(window_process_of(calmora->pid()), 0);
}

TEST_F(WindowFaults, TheCoreKilledTheWindowProcessEnds) {
    CalmoraProcess* calmora = nullptr;
    const pid_t windows = launched_with_main_window(calmora);
    ASSERT_NE(windows, 0);
    calmora->signal(SIGKILL);
    calmora->wait();
    EXPECT_TRUE(eventually([&] { return kill(windows, 0) != 0; }, 10s, 50ms));
    EXPECT_TRUE(wait_until_hidden("Calmora"));
}

}  // namespace
}  // namespace calmora::test
