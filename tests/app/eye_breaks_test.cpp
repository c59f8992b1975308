// Eye breaks in the real program, with a notification server standing in
// on the private bus: one a minute of screen time, ten seconds long, is a
// notification withdrawn after its seconds, and no window; a pause holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/app_test.h"
#include "support/dbus_mock.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;
constexpr const char* kNotifications = "/org/freedesktop/Notifications";
constexpr const char* kLookAway = "Look at something far away for 10 seconds";

class EyeBreaks : public AppTest {
protected:
    std::string bus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    DbusMock notifications_{bus_, "notification_daemon", "org.freedesktop.Notifications"};

    void start(const std::string& more) {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json")
            << R"({"activeMin": 30, "eyeBreaks": true, "eyeBreakEveryMin": 1, "eyeBreakSecs": 10, "startInBackground": true,
                  "telemetryEnabled": false, "autostartInitialized": true, "autostartMarkerSynced": true)"
            << more << "}";
        launch();
    }
    std::string calls() const { return notifications_.call(kNotifications, "org.freedesktop.DBus.Mock.GetCalls"); }
    // The person at the keyboard: the pointer moves every few seconds.
    void keep_active_for(std::chrono::seconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            run_command({"xdotool", "mousemove", std::to_string(300 + i % 2), "300"});
            std::this_thread::sleep_for(2s);
        }
    }
};

TEST_F(EyeBreaks, ANotificationWithdrawnAfterItsSecondsAndNoWindow) {
    start("");
    keep_active_for(62s);
    ASSERT_TRUE(calmora_->logs("eye break: 10 s — notification sent", 10s));
    EXPECT_NE(calls().find(kLookAway), std::string::npos) << calls();
    // Withdrawn ten seconds on: the server is asked to close it.
    EXPECT_TRUE(eventually([&] { return calls().find("CloseNotification") != std::string::npos; }, 15s, 500ms))
        << calls();
    EXPECT_FALSE(shown_window("Calmora"));
    EXPECT_FALSE(shown_window("Calmora — break"));
}

TEST_F(EyeBreaks, NoneWhilePaused) {
    const int64_t until = wall_seconds() + 3600;
    start(R"(, "pausedUntil": )" + std::to_string(until) + R"(, "pausedAt": )" + std::to_string(wall_seconds()));
    ASSERT_TRUE(calmora_->logs("logging phases to " + (desktop_.data_dir() / "calmora.db").string()));
    keep_active_for(70s);
    EXPECT_EQ(calls().find(kLookAway), std::string::npos) << calls();
    const auto log = calmora_->log();
    EXPECT_EQ(std::ranges::count_if(log, [](const auto& line) { return line.starts_with("eye break:"); }), 0);
}

}  // namespace
}  // namespace calmora::test
