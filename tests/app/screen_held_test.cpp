// A screen kept awake is screen time, in the real program on a desktop of its
// own: a film in mpv keeps the session going with nobody at the keyboard,
// and the break comes once it stops.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "support/child_process.h"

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

    // Three thresholds with nobody at the keyboard and the film playing.
    std::this_thread::sleep_for(std::chrono::seconds(3 * kThresholdSecs));
    EXPECT_FALSE(calmora.logs("break started — opening break window", 0s));

    film.reset();
    EXPECT_TRUE(calmora.logs("break started — opening break window", std::chrono::seconds(3 * kThresholdSecs)));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
