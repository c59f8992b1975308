// With every window hidden for a while, the web views go and the window
// process ends, and WebKit's web and network processes with them; a window
// needed again comes back with its page in a new window process. Run
// against a build that waits three seconds, not a minute.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/app_test.h"
#include "app/page_test.h"
#include "app/screen_frames.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kReleased = "release: every window hidden for 3 s — releasing the web views";
constexpr const char* kResumed = "resume: a window is needed — loading its page again";

// The parent of `pid` and its state, read from /proc; 0 when it has gone.
std::pair<pid_t, char> parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {0, 0};
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return {ppid, state};
}

// The WebKit processes the program started: its window process's children.
int webkit_children(pid_t core) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(WebKit") == std::string::npos) continue;
        const auto [window_process, state] = parent_of(std::stoi(entry.path().filename().string()));
        if (state != 'Z' && parent_of(window_process).first == core) ++found;
    }
    return found;
}

class LightWhileHidden : public AppTest {
protected:
    CalmoraProcess& launch_quick() {
        return calmora_.emplace(desktop_.home() / "calmora-stderr.log", std::vector<std::string>{},
                                CALMORA_QUICK_RELEASE_EXECUTABLE);
    }
    // The main window once its page has started, closed, and its view released.
    std::optional<DesktopWindow> closed_and_released(CalmoraProcess& calmora) {
        const auto main = wait_for_window("Calmora");
        if (!main || !main_page_ready() || run_command({"wmctrl", "-i", "-c", main->id}) != 0 ||
            !calmora.logs(kReleased))
            return std::nullopt;
        return main;
    }
};

TEST_F(LightWhileHidden, HiddenWindowsLetWebKitGoAndASecondLaunchBringsThePageBack) {
    auto& calmora = launch_quick();
    const auto main = wait_for_window("Calmora");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main_page_ready());
    EXPECT_GT(webkit_children(calmora.pid()), 0);

    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", main->id}), 0);
    ASSERT_TRUE(calmora.logs(kReleased));
    EXPECT_TRUE(calmora.logs("window process: ended — every window had been hidden"));
    EXPECT_TRUE(eventually([&] { return webkit_children(calmora.pid()) == 0; }, 20s, 100ms));

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(calmora.logs(kResumed));
    EXPECT_TRUE(wait_for_window("Calmora"));
    EXPECT_TRUE(eventually([&] { return webkit_children(calmora.pid()) > 0; }, 20s, 100ms));
    // A resume is not a start: the update check ran once, at the start.
    const auto log = calmora.log();
    EXPECT_EQ(std::ranges::count_if(log, [](const auto& line) { return line.starts_with("[update] checking"); }),
              1);

    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

// A window shown again after a release shows its page from its first frame,
// never the empty window while the page loads again. On a machine so busy
// that the page has not drawn by the shell's bound, the window shows as it
// is and the page follows.
TEST_F(LightWhileHidden, AReopenedWindowShowsItsPageFromTheFirstFrame) {
    auto& calmora = launch_quick();
    const auto main = closed_and_released(calmora);
    ASSERT_TRUE(main);

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    constexpr std::uint32_t kPageBackground = 0x0f1419;
    const auto frames = watch_frames(*main, kPageBackground, 30s);
    EXPECT_EQ(second.wait(), 0);
    ASSERT_EQ(frames.back(), Frame::Drawn);
    if (!calmora.logs("show: the page has not drawn in time — moving it into its window as it is", 0s)) {
        EXPECT_EQ(frames, (std::vector<Frame>{Frame::Before, Frame::Drawn}));
    }

    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

// A one-minute session runs out while the views are released: the break
// window still opens on time, with its page.
TEST_F(LightWhileHidden, TheBreakWindowOpensFromTheReleasedState) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 1})";
    auto& calmora = launch_quick();
    const auto main = closed_and_released(calmora);
    ASSERT_TRUE(main);
    ASSERT_TRUE(eventually([&] { return webkit_children(calmora.pid()) == 0; }, 20s, 100ms));

    // At the computer all along: the session runs into overtime.
    ASSERT_TRUE(eventually(
        [&] {
            move_pointer(100 + static_cast<int>(std::time(nullptr) % 50), 100);
            return calmora.logs("overtime — opening break window", 0s);
        },
        120s, 1s));
    EXPECT_TRUE(calmora.logs("break window created"));
    EXPECT_TRUE(wait_for_window("Calmora — break"));
    EXPECT_GT(webkit_children(calmora.pid()), 0);
    EXPECT_FALSE(shown_window("Calmora"));  // the main window stays hidden

    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

// The resumed main page in the real web view: the phase and today's totals
// as they are, a clock that follows the ticks, and a settings overlay that
// reaches the core. Under a driver the views go but their context stays.
class ResumedMainPage : public PageTest {
protected:
    ResumedMainPage() {
        program_ = CALMORA_QUICK_RELEASE_EXECUTABLE;
        // Nobody touches this desktop: ten idle seconds end the session, time
        // enough on a busy machine to hide the window and release its view first.
        store_settings(R"({ "idleSecs": 10, "autostartInitialized": true, "autostartMarkerSynced": true })");
    }
    bool driver_log_has(std::string_view line) {
        return eventually([&] { return read_file(driver_log()).find(line) != std::string::npos; }, 30s, 100ms);
    }
};

TEST_F(ResumedMainPage, ShowsThePhaseAndTotalsAsTheyAreAndItsOverlayWorks) {
    ASSERT_TRUE(main_page_loaded());
    const auto main = wait_for_window("Calmora");
    ASSERT_TRUE(main);
    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", main->id}), 0);
    ASSERT_TRUE(driver_log_has(kReleased));
    ASSERT_TRUE(driver_log_has("logged phase 'active'"));  // the break began while released

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(driver_log_has(kResumed));
    // The break window is open too: the main page is the one titled "Calmora".
    ASSERT_TRUE(eventually([&] {
        for (const auto& handle : driver().window_handles()) {
            driver().switch_to_window(handle);
            if (driver().execute("return document.title;") == "Calmora") return true;
        }
        return false;
    }));
    ASSERT_TRUE(main_page_loaded());
    EXPECT_EQ(text_of("phase"), "Break");
    EXPECT_EQ(text_of("stat-sessions"), "1");
    // The break in progress, from the last input ten seconds and more ago, is in today's totals.
    EXPECT_TRUE(eventually([&] {
        const auto shown = text_of("stat-break");
        return shown.ends_with("m") || (shown.ends_with("s") && std::stoi(shown) >= 10);
    }, kAppears, 100ms));
    const auto shown = text_of("time");
    EXPECT_TRUE(eventually([&] { return text_of("time") != shown; }, kAppears, 100ms));

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('settings-overlay').hidden;") == true; }));
    driver().execute("document.getElementById('active').value = '25';");
    driver().click(driver().find("#settings-close"));
    EXPECT_TRUE(eventually([&] {
        const auto stored = nlohmann::json::parse(read_file(desktop_.data_dir() / "settings.json"), nullptr, false);
        return stored.is_object() && stored.value("activeMin", 0) == 25;
    }));
    EXPECT_EQ(core_state()["activeSecs"], 1500);
}

// What a person was typing in an open dialog is still there after a day of
// the window hidden: the page with a dialog open keeps its view.
TEST_F(ResumedMainPage, AnOpenDialogKeepsThePageWithWhatWasTyped) {
    ASSERT_TRUE(main_page_loaded());
    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('settings-overlay').hidden;") == true; }));
    driver().execute("document.getElementById('active').value = '33';");
    const auto main = wait_for_window("Calmora");
    ASSERT_TRUE(main);
    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", main->id}), 0);
    ASSERT_TRUE(driver_log_has("release: a dialog is open on the main page — keeping the web views"));

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(wait_for_window("Calmora"));
    EXPECT_EQ(driver().execute("return document.getElementById('active').value;"), "33");
    EXPECT_EQ(read_file(driver_log()).find(kReleased), std::string::npos);
    driver().click(driver().find("#settings-close"));
    EXPECT_TRUE(eventually([&] {
        const auto stored = nlohmann::json::parse(read_file(desktop_.data_dir() / "settings.json"), nullptr, false);
        return stored.is_object() && stored.value("activeMin", 0) == 33;
    }));
}

}  // namespace
}  // namespace calmora::test
