// The break window held during full screen, in the real program under a
// real window manager: a one-minute session runs into overtime while a
// window is full screen, then the window leaves full screen. Another
// program's window holds the break window until then; the program's own
// main window holds nothing.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>

#include "app/app_test.h"
#include "support/child_process.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

struct FullScreen {
    const char* name;
    bool other_program;  // else the program's own main window
    friend void PrintTo(const FullScreen& f, std::ostream* out) { *out << f.name; }
};

class BreakHold : public AppTest, public testing::WithParamInterface<FullScreen> {
protected:
    // Keeps the person at the computer until `done`.
    bool active_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
        return eventually(
            [&] {
                move_pointer(100 + static_cast<int>(std::time(nullptr) % 50), 100);
                return done();
            },
            timeout, 1s);
    }
    static bool wmctrl(const std::string& window, const std::string& action) {
        return run_command({"wmctrl", "-i", "-r", window, "-b", action + ",fullscreen"}) == 0 &&
               run_command({"wmctrl", "-i", "-a", window}) == 0;
    }
};

TEST_P(BreakHold, AFullScreenWindowHoldsTheBreakWindowUntilItLeavesFullScreen) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 1, "telemetryEnabled": false})";
    auto& calmora = launch();
    ASSERT_TRUE(main_page_ready());
    EXPECT_TRUE(calmora.logs("hold: the break window waits during full screen (X11) and Do Not Disturb (GNOME's "
                             "setting: yes; the notification server's: where it tells)"));

    std::optional<ChildProcess> film;
    std::optional<DesktopWindow> full;
    if (GetParam().other_program) {
        film.emplace(std::vector<std::string>{"xmessage", "-title", "film", "a film"});
        full = wait_for_window("film");
    } else {
        full = wait_for_window("Calmora");
    }
    ASSERT_TRUE(full);
    ASSERT_TRUE(wmctrl(full->id, "add"));

    if (!GetParam().other_program) {
        ASSERT_TRUE(active_until([&] { return calmora.logs("overtime — opening break window", 0s); }, 120s));
        EXPECT_FALSE(calmora.logs("the break window waits: a full-screen window", 0s));
    } else {
        ASSERT_TRUE(calmora.logs("hold: a full-screen window — the break window waits while it lasts"));
        ASSERT_TRUE(active_until(
            [&] { return calmora.logs("overtime — the break window waits: a full-screen window", 0s); }, 120s));
        // Overtime goes on, and nothing opens over the film.
        EXPECT_FALSE(active_until([&] { return shown_window("Calmora — break").has_value(); }, 3s));
        EXPECT_FALSE(calmora.logs("overtime — opening break window", 0s));

        ASSERT_TRUE(wmctrl(full->id, "remove"));
        EXPECT_TRUE(calmora.logs("hold: a full-screen window has ended"));
        EXPECT_TRUE(active_until([&] { return calmora.logs("overtime — opening break window", 0s); }, 10s));
    }
    EXPECT_TRUE(wait_for_window("Calmora — break"));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, BreakHold,
                         testing::Values(FullScreen{"AnotherPrograms", true}, FullScreen{"TheProgramsOwn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
