// The org_kde_kwin_idle source on a real sway 1.7 (headless): real input
// through sway's seat commands, and mpv playing a clip as a real holder of
// an idle inhibitor.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "idle/probe.h"
#include "support/child_process.h"
#include "support/sway_session.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using Kind = Detector::Kind;
using namespace lines;
using namespace std::chrono_literals;

// Whether any window in sway's tree satisfies `wanted`.
template <typename Predicate>
bool any_window(const nlohmann::json& node, const Predicate& wanted) {
    if (node.contains("app_id") && wanted(node)) return true;
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!node.contains(children)) continue;
        for (const auto& child : node.at(children)) {
            if (any_window(child, wanted)) return true;
        }
    }
    return false;
}

class SwayIdleTest : public testing::Test {
protected:
    SwayIdleTest() {
        isolate_probing(env_);
        env_.set("WAYLAND_DISPLAY", sway_.wayland_display());
    }

    Detector kde_idle_detector() {
        auto probed = probe();
        EXPECT_EQ(probed.detector.kind(), Kind::KdeIdle);
        return std::move(probed.detector);
    }

    // Whether sway says one of its windows holds the idle timers back.
    bool window_inhibits_idle() {
        const auto tree = sway_.message({"-t", "get_tree", "--raw"});
        if (!tree) return false;
        const auto json = nlohmann::json::parse(*tree, nullptr, false);
        return !json.is_discarded() &&
               any_window(json, [](const nlohmann::json& window) { return window.value("inhibit_idle", false); });
    }

    SwaySession sway_;
    ScopedEnv env_;
};

TEST_F(SwayIdleTest, SwayOffersOrgKdeKwinIdleAndTheDetectorTakesIt) {
    const auto probed = probe();
    EXPECT_EQ(probed.log, (std::vector<std::string>{kOpening, kNoNotifier, kKdeAvailable, kKdeSource}));
    EXPECT_EQ(probed.detector.kind(), Kind::KdeIdle);
}

TEST_F(SwayIdleTest, ReadingClimbsWithoutInputAndPointerMotionResetsIt) {
    auto detector = kde_idle_detector();
    ASSERT_TRUE(eventually([&] { return detector.idle_seconds() >= 3; }, kPatience, kStep));
    ASSERT_TRUE(sway_.move_pointer());
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() == 0; }, kPatience, kStep));
    // And the timer runs again after the input.
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() >= 2; }, kPatience, kStep));
}

// sway 1.7 honours an inhibitor by stopping the idle timer where it stands:
// one taken while the timer has already fired keeps it idle, and input
// meanwhile is ignored. So the pointer keeps moving until mpv's inhibitor
// is in force, well within the source's one-second timeout.
TEST_F(SwayIdleTest, AVideoPlayingInMpvHoldsTheReadingAtZeroUntilItEnds) {
    TempDir dir;
    const std::string clip = dir.file("clip.mkv");
    ASSERT_EQ(run_command({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=duration=5:size=320x240:rate=10", clip},
                          kPatience),
              0);
    auto detector = kde_idle_detector();
    std::optional<ChildProcess> mpv(std::in_place,
                                    std::vector<std::string>{"mpv", "--no-config", "--really-quiet", "--vo=wlshm",
                                                             "--ao=null", "--loop=inf", clip});
    ASSERT_TRUE(eventually([&] { return sway_.move_pointer() && window_inhibits_idle(); }, kPatience, kStep));
    ASSERT_TRUE(eventually([&] { return detector.idle_seconds() == 0; }, kPatience, kStep));

    // Without the inhibitor the reading would be past 2 by now.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(detector.idle_seconds(), 0u);

    mpv.reset();
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() >= 2; }, kPatience, kStep));
}

}  // namespace
}  // namespace calmora::test
