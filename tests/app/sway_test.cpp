// The real program on a real sway 1.7 (headless), the wlroots desktop
// Debian ships: it takes org_kde_kwin_idle and follows sway's window list,
// a break comes once nobody has touched anything for the threshold, and the
// first input starts a session again.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "app/phase_rows.h"
#include "support/sway_session.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AppTest, OnSwayTheTimerRunsWithTheKdeIdleSourceAndTheWindowList) {
    SwaySession sway;
    desktop_.env()
        .set("WAYLAND_DISPLAY", sway.wayland_display())
        .set("XDG_RUNTIME_DIR", desktop_.home().string())
        .unset("DISPLAY");
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json")
        << R"({"activeMin": 30, "idleSecs": 5, "telemetryEnabled": false, "startInBackground": true})";
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("idle source: Wayland org_kde_kwin_idle"));
    EXPECT_TRUE(calmora.logs("hold: the break window waits during full screen (the wlroots window list) and Do Not "
                             "Disturb (GNOME's setting: yes; the notification server's: where it tells)"));

    ASSERT_TRUE(calmora.logs("break started — opening break window"));
    const auto break_logged = [&] {
        return std::ranges::any_of(calmora.log(),
                                   [](const auto& line) { return line.starts_with("logged phase 'break' ("); });
    };
    ASSERT_TRUE(eventually([&] { return sway.move_pointer() && break_logged(); }, 30s, 500ms));
    const auto rows = phase_rows(database());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_EQ(rows[1].phase, "break");
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
