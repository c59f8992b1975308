// A screen kept awake is screen time, in the real program on a desktop of its
// own: a film in mpv, or a browser or call program that holds the desktop's
// inhibitor, keeps the session going with nobody at the keyboard, and the
// break comes once it stops, counted from then; with the setting off an
// inhibitor keeps nothing.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "app/phase_rows.h"
#include "support/child_process.h"
#include "support/dbus_mock.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// mpv resets the X idle counter about every ten seconds while it plays.
constexpr int kThresholdSecs = 15;

class ScreenHeld : public AppTest {
protected:
    void store_settings(const std::string& json) {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json") << json;
    }
};

TEST_F(ScreenHeld, AFilmInMpvKeepsTheSessionUntilItStops) {
    const auto clip = desktop_.home() / "clip.mkv";
    ASSERT_EQ(run_command({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=duration=5:size=160x120:rate=10", clip.string()},
                          60s),
              0);
    store_settings(R"({"activeMin": 30, "idleSecs": 15, "telemetryEnabled": false, "startInBackground": true})");
    std::optional<ChildProcess> film(std::in_place, std::vector<std::string>{
        "mpv", "--no-config", "--really-quiet", "--no-audio", "--vo=x11", "--loop=inf", "--title=film", clip.string()});
    ASSERT_TRUE(wait_for_window("film"));
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("idle source: X11 XSync IDLETIME"));

    // Two thresholds with nobody at the keyboard and the film playing.
    std::this_thread::sleep_for(std::chrono::seconds(2 * kThresholdSecs));
    EXPECT_FALSE(calmora.logs("break started — opening break window", 0s));

    film.reset();
    EXPECT_TRUE(calmora.logs("break started — opening break window", std::chrono::seconds(3 * kThresholdSecs)));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

struct Inhibitor {
    const char* name;
    const char* service;  // the desktop's, standing in on the session bus
    const char* bus_name;
    const char* client;   // how the application asks it
    bool counted;         // the setting
    friend void PrintTo(const Inhibitor& i, std::ostream* out) { *out << i.name; }
};

class HeldByAnInhibitor : public ScreenHeld, public testing::WithParamInterface<Inhibitor> {};

TEST_P(HeldByAnInhibitor, KeepsTheSessionWhileTheSettingSaysSo) {
    const auto& c = GetParam();
    constexpr int kShortThreshold = 5;
    store_settings(std::string(R"({"activeMin": 30, "idleSecs": 5, "telemetryEnabled": false, )") +
                   R"("startInBackground": true, "countHeld": )" + (c.counted ? "true" : "false") + "}");
    DbusMock service(std::getenv("DBUS_SESSION_BUS_ADDRESS"), c.service, c.bus_name);
    std::optional<ChildProcess> browser(std::in_place,
                                        std::vector<std::string>{"/usr/bin/python3", CALMORA_INHIBIT_CLIENT, c.client});
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs(std::string("held: an application keeps the screen awake (") + c.bus_name + ")"));

    std::this_thread::sleep_for(std::chrono::seconds(3 * kShortThreshold));
    if (!c.counted) {
        EXPECT_TRUE(calmora.logs("break started — opening break window", 0s));
        return;
    }
    EXPECT_FALSE(calmora.logs("break started — opening break window", 0s));

    const int64_t let_go = wall_seconds();
    browser->signal(SIGTERM);
    ASSERT_EQ(browser->wait(10s), 0);
    ASSERT_TRUE(calmora.logs("break started — opening break window", std::chrono::seconds(3 * kShortThreshold)));
    // The session ran until the screen was no longer kept awake.
    std::vector<PhaseRow> rows;
    ASSERT_TRUE(eventually([&] { return !(rows = phase_rows(database())).empty(); }, kAppears));
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_GE(rows[0].ended, let_go - 1);
    EXPECT_LE(rows[0].ended, let_go + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HeldByAnInhibitor,
    testing::Values(
        Inhibitor{"ABrowserOnKdeOrXfce", CALMORA_POWER_MANAGEMENT_TEMPLATE, "org.freedesktop.PowerManagement",
                  "screensaver", true},
        Inhibitor{"ACallOnGnome", CALMORA_GNOME_SESSION_TEMPLATE, "org.gnome.SessionManager", "gnome", true},
        Inhibitor{"ACallOnGnomeCountedAsIdle", CALMORA_GNOME_SESSION_TEMPLATE, "org.gnome.SessionManager", "gnome",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
