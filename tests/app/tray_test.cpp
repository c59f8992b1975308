// The tray icon, the heads-up and the pause in the real program, with a
// panel's watcher and a notification server standing in on the private
// session bus: the icon registers and follows the timer, its menu does what
// each item says, a panel that restarts gets the icon again, the heads-up
// comes once a minute before the break and its click opens the window, and
// a pause until tomorrow outlives a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_test.h"
#include "support/dbus_mock.h"
#include "support/tray_host.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;
constexpr const char* kNotifications = "/org/freedesktop/Notifications";

class Tray : public AppTest {
protected:
    std::string bus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::optional<TrayHost> panel_{std::in_place, bus_};
    DbusMock notifications_{bus_, "notification_daemon", "org.freedesktop.Notifications"};

    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 2, "telemetryEnabled": false,
            "autostartInitialized": true, "autostartMarkerSynced": true})";
    }
    nlohmann::json settings() const {
        std::ifstream in(desktop_.data_dir() / "settings.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
    bool logs_starting(const CalmoraProcess& calmora, const std::string& start) const {
        return eventually(
            [&] { return std::ranges::any_of(calmora.log(), [&](const auto& line) { return line.starts_with(start); }); },
            kAppears, 50ms);
    }
    size_t logged(const std::string& line) const {
        const auto log = calmora_->log();
        return static_cast<size_t>(std::ranges::count(log, line));
    }
    bool tooltip_says(const std::string& text) const {
        return eventually([&] { return panel_->property("ToolTip").find(text) != std::string::npos; }, kAppears,
                          100ms);
    }
    size_t heads_ups() const {
        const auto calls = notifications_.call(kNotifications, "org.freedesktop.DBus.Mock.GetCalls");
        size_t n = 0;
        for (auto at = calls.find("A break is due in a minute"); at != std::string::npos;
             at = calls.find("A break is due in a minute", at + 1))
            ++n;
        return n;
    }
};

TEST_F(Tray, TheIconFollowsTheTimerAndItsMenuDoesWhatItSays) {
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("tray: the icon is in the panel"));
    // The stored session length from the first moment: no page has to tell it.
    EXPECT_EQ(panel_->property("Title"), "(<'Focus — 2 min left'>,)\n");
    EXPECT_EQ(panel_->property("IconName"), "(<'calmora-focus-symbolic'>,)\n");
    EXPECT_EQ(panel_->property("Menu"), "(<objectpath '/MenuBar'>,)\n");
    auto menu = panel_->menu();
    for (const char* label : {"Open Calmora", "Pause reminders", "For 30 minutes", "For 1 hour", "Until tomorrow",
                              "Settings", "Quit"}) {
        ASSERT_TRUE(menu.contains(label) && menu[label].visible) << label;
    }
    EXPECT_FALSE(menu.at("Resume reminders").visible);

    // The icon's click hides the shown window and shows it again; the menu opens it.
    ASSERT_TRUE(wait_for_window("Calmora"));
    panel_->activate();
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    panel_->activate();
    ASSERT_TRUE(wait_for_window("Calmora"));
    panel_->activate();
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    panel_->click("Open Calmora");
    ASSERT_TRUE(wait_for_window("Calmora"));

    // A minute before the break: the heads-up once, and the title's new minute.
    ASSERT_TRUE(calmora.logs("heads-up: a break is due in a minute", 90s));
    EXPECT_TRUE(eventually([&] { return heads_ups() == 1; }, kAppears, 100ms));
    EXPECT_EQ(notifications_.call(kNotifications, "org.freedesktop.DBus.Mock.GetCalls").find("sound"),
              std::string::npos);  // no sound asked for
    EXPECT_TRUE(tooltip_says("'Focus — 1 min left'"));
    panel_->activate();
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    notifications_.emit(kNotifications, "org.freedesktop.Notifications", "ActionInvoked", "us",
                        "[<uint32 1>, <'default'>]");
    ASSERT_TRUE(wait_for_window("Calmora"));

    // Pause and resume from the menu: the log, the tooltip, the menu and the file.
    panel_->click("For 30 minutes");
    ASSERT_TRUE(tooltip_says("Reminders paused until "));
    EXPECT_TRUE(logs_starting(calmora, "pause: reminders paused until "));
    EXPECT_TRUE(eventually([&] { return settings()["pausedUntil"].is_number_integer(); }, kAppears, 50ms));
    menu = panel_->menu();
    EXPECT_FALSE(menu.at("Pause reminders").visible);
    EXPECT_TRUE(menu.at("Resume reminders").visible);
    panel_->click("Resume reminders");
    EXPECT_TRUE(calmora.logs("pause: reminders resumed"));
    EXPECT_TRUE(eventually([&] { return settings()["pausedUntil"].is_null(); }, kAppears, 50ms));
    EXPECT_TRUE(panel_->menu().at("Pause reminders").visible);

    // The panel restarts: the icon is in the new one.
    panel_.reset();
    ASSERT_TRUE(calmora.logs("tray: no panel shows tray icons here (no StatusNotifierWatcher) — the icon waits for one"));
    panel_.emplace(bus_);
    EXPECT_TRUE(eventually([&] { return logged("tray: the icon is in the panel") == 2; }, kAppears, 100ms));
    EXPECT_TRUE(panel_->item());

    // Until tomorrow, then Quit: the next start keeps the pause.
    panel_->click("Until tomorrow");
    ASSERT_TRUE(eventually([&] { return settings()["pausedUntil"].is_number_integer(); }, kAppears, 50ms));
    const auto until = settings()["pausedUntil"];
    panel_->click("Quit");
    EXPECT_EQ(calmora.wait(), 0);
    auto& again = launch();
    EXPECT_TRUE(logs_starting(again, "pause: reminders stay paused until "));
    ASSERT_TRUE(again.logs("tray: the icon is in the panel"));
    EXPECT_TRUE(tooltip_says("Reminders paused until "));
    EXPECT_EQ(settings()["pausedUntil"], until);
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(), 0);
    EXPECT_EQ(heads_ups(), 1u);
    // Named and drawn as the program, with a button that opens it.
    const auto calls = notifications_.call(kNotifications, "org.freedesktop.DBus.Mock.GetCalls");
    EXPECT_NE(calls.find("'Notify', [<'Calmora'>"), std::string::npos) << calls;
    EXPECT_NE(calls.find("'Open'"), std::string::npos) << calls;
    EXPECT_NE(calls.find("com.calmora.app"), std::string::npos) << calls;
}

// The timer runs the stored settings without any page: here no window
// process can start at all (none beside the program, none installed).
TEST_F(Tray, WithoutItsWindowProcessTheStoredSessionStillRuns) {
    const auto alone = desktop_.home() / "alone" / "calmora";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(CALMORA_EXECUTABLE, alone);
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 25, "telemetryEnabled": false})";
    auto& calmora = calmora_.emplace(desktop_.home() / "calmora-stderr.log", std::vector<std::string>{}, alone);
    EXPECT_TRUE(logs_starting(calmora, "window process: could not start ("));
    ASSERT_TRUE(calmora.logs("tray: the icon is in the panel"));
    EXPECT_EQ(panel_->property("Title"), "(<'Focus — 25 min left'>,)\n");
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

// Without a panel nothing shows and nothing fails: the program runs on.
TEST_F(Tray, WithoutAPanelTheProgramRunsOn) {
    panel_.reset();
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("tray: no panel shows tray icons here (no StatusNotifierWatcher) — the icon waits for one"));
    ASSERT_TRUE(main_page_ready());
    panel_.emplace(bus_);
    EXPECT_TRUE(calmora.logs("tray: the icon is in the panel"));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
