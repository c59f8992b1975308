// The main window as the desktop sees it: size, title, no frame, and
// closing that only hides it until a second launch brings it back.

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include "app/app_test.h"

namespace calmora::test {
namespace {

using testing::HasSubstr;

using MainWindow = AppTest;

TEST_F(MainWindow, IsABorderlessResizable460By600WindowTitledCalmora) {
    launch();
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 460);
    EXPECT_EQ(window->height, 600);
    EXPECT_THAT(window_property(*window, "_NET_FRAME_EXTENTS"), HasSubstr("= 0, 0, 0, 0"));
    EXPECT_THAT(window_property(*window, "WM_NORMAL_HINTS"), HasSubstr("minimum size: 400 by 460"));
    EXPECT_THAT(window_property(*window, "_NET_WM_ALLOWED_ACTIONS"), HasSubstr("_NET_WM_ACTION_RESIZE"));
}

// The desktop finds the launcher and the icon by the application id.
TEST_F(MainWindow, CarriesTheIconAndTheLaunchersName) {
    const auto icons = desktop_.home() / "share/icons/hicolor/48x48/apps";
    std::filesystem::create_directories(icons);
    std::filesystem::copy_file(CALMORA_ICON_PNG, icons / "com.calmora.app.png");
    desktop_.env().set("XDG_DATA_DIRS", (desktop_.home() / "share").string() + ":/usr/share");
    launch();
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    EXPECT_THAT(window_property(*window, "WM_CLASS"), HasSubstr("= \"com.calmora.app\", \"com.calmora.app\""));
    EXPECT_THAT(window_property(*window, "_NET_WM_ICON"), HasSubstr("Icon (48 x 48)"));
}

TEST_F(MainWindow, CloseHidesItAndASecondLaunchShowsItAgain) {
    auto& calmora = launch();
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);

    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", window->id}), 0);
    ASSERT_TRUE(wait_until_hidden("Calmora"));

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(calmora.logs("reopen: single-instance relaunch — showing the main window (show_main)"));
    EXPECT_TRUE(wait_for_window("Calmora"));
    EXPECT_EQ(std::ranges::count(shown_windows(), std::string("Calmora"), &DesktopWindow::title), 1);
    // The second copy handed over without starting a timer of its own.
    const auto second_log = second.log();
    EXPECT_EQ(std::ranges::count(second_log, std::string("idle detection: probing sources in order…")), 0);
}

// Started at login in the background, the main window is never shown, not
// even for a frame: there is no X window of that name at all, while its page
// runs its start-up. A second launch shows it.
TEST_F(MainWindow, StartInBackgroundNeverShowsItUntilASecondLaunch) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({ "startInBackground": true })";
    auto& calmora = launch({"--autostarted"});
    ASSERT_TRUE(main_page_ready());
    EXPECT_TRUE(calmora.logs("start-in-background: on — hiding window on this (fresh) launch"));
    EXPECT_EQ(output_of({"xdotool", "search", "--name", "^Calmora$"}), std::nullopt);

    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(wait_for_window("Calmora"));
}

TEST_F(MainWindow, AlwaysOnTopFromTheSettingsSurvivesHideAndShow) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({ "alwaysOnTop": true })";
    launch();
    auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto above = [&] {
        return eventually([&] { return window_property(*window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") !=
                                       std::string::npos; },
                          kAppears, kLookAgain);
    };
    ASSERT_TRUE(above());

    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", window->id}), 0);
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    CalmoraProcess second(desktop_.home() / "second-stderr.log");
    EXPECT_EQ(second.wait(), 0);
    window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    EXPECT_TRUE(above());
}

}  // namespace
}  // namespace calmora::test
