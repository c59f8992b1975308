// Full screen on a real sway 1.7 (headless), as its list of windows tells
// it: mpv full screen holds the break window while it is in front and full
// screen; a window of the program's own (its app_id) holds nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <optional>

#include "idle/toplevel_full_screen_watch.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/main_context.h"
#include "support/scoped_env.h"
#include "support/sway_session.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kSwayAnswers = 20s;

class SwayFullScreenTest : public testing::Test {
protected:
    // Members are built before this body runs, so sway_ already has a display to name. The
    // variable must be set before a test starts the watch or mpv, since both look for their
    // compositor through it.
    SwayFullScreenTest() { env_.set("WAYLAND_DISPLAY", sway_->wayland_display()); }

    // Making the clip here rather than in the constructor lets ASSERT_EQ end the set-up early, and
    // googletest then skips the test body.
    void SetUp() override {
        ASSERT_EQ(run_command({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=duration=5:size=320x240:rate=10", clip_},
                              kSwayAnswers),
                  0);
    }

    // A full-screen film, under `app_id`.
    ChildProcess film(const std::string& app_id) {
        // The clip lasts five seconds, so without the endless loop the window could close in the
        // middle of a wait.
        return ChildProcess({"mpv", "--no-config", "--really-quiet", "--vo=wlshm", "--ao=null", "--loop=inf", "--fs",
                             "--wayland-app-id=" + app_id, clip_});
    }

    // Whether sway has the window of `app_id` full screen and focused.
    bool sway_shows_full_screen(const std::string& app_id) {
        const auto tree = sway_->message({"-t", "get_tree", "--raw"});
        return tree && tree->find("\"app_id\": \"" + app_id + "\"") != std::string::npos &&
               full_screen_and_focused(nlohmann::json::parse(*tree, nullptr, false), app_id);
    }

    // Searches depth first. A node with the wanted app_id answers for itself, without a look at
    // its children; if it says false, the search goes on among its siblings.
    static bool full_screen_and_focused(const nlohmann::json& node, const std::string& app_id) {
        if (node.is_discarded()) return false;
        // The type is checked first because value() with a string default throws when the key is
        // present but null.
        if (node.value("app_id", nlohmann::json()).is_string() && node.value("app_id", "") == app_id) {
            return node.value("fullscreen_mode", 0) == 1 && node.value("focused", false);
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            if (!node.contains(children)) continue;
            for (const auto& child : node.at(children)) {
                if (full_screen_and_focused(child, app_id)) return true;
            }
        }
        return false;
    }

    bool held() const { return hold_->holding() == HoldSource::FullScreen; }

    // Optional so that a test can end sway while the fixture lives on.
    std::optional<SwaySession> sway_{std::in_place};
    ScopedEnv env_;
    TempDir dir_;
    // Needs dir_ to be declared above it, as members are initialised in order of declaration.
    std::string clip_ = dir_.file("clip.mkv");
    std::shared_ptr<BreakHold> hold_ = std::make_shared<BreakHold>();
};

TEST_F(SwayFullScreenTest, AnotherProgramsFullScreenWindowHoldsUntilItLeavesFullScreen) {
    const auto watch = ToplevelFullScreenWatch::start(hold_);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(held());
    auto mpv = film("mpv");
    ASSERT_TRUE(main_context_until([&] { return held(); }, kSwayAnswers));
    ASSERT_TRUE(sway_->message({"--", "[app_id=mpv]", "fullscreen", "disable"}));
    EXPECT_TRUE(main_context_until([&] { return !held(); }, kSwayAnswers));
    ASSERT_TRUE(sway_->message({"--", "[app_id=mpv]", "fullscreen", "enable"}));
    EXPECT_TRUE(main_context_until([&] { return held(); }, kSwayAnswers));
    // Here the window vanishes while still full screen, a different way out from the `disable`
    // above.
    mpv.signal(SIGTERM);
    EXPECT_TRUE(main_context_until([&] { return !held(); }, kSwayAnswers));
}

TEST_F(SwayFullScreenTest, TheProgramsOwnFullScreenWindowHoldsNothing) {
    const auto watch = ToplevelFullScreenWatch::start(hold_);
    ASSERT_TRUE(watch);
    auto own = film("com.calmora.app");
    // Without this proof that the window really is full screen and focused, the check below would
    // also pass if mpv had never appeared.
    ASSERT_TRUE(eventually([&] { return sway_shows_full_screen("com.calmora.app"); }, kSwayAnswers, 100ms));
    // Gives a wrongly taken hold time to show before it is ruled out.
    run_main_context_for(2s);
    EXPECT_FALSE(held());
}

TEST_F(SwayFullScreenTest, AnEndedCompositorIsSaidOnceAndHoldsNothing) {
    const auto watch = ToplevelFullScreenWatch::start(hold_);
    ASSERT_TRUE(watch);
    auto mpv = film("mpv");
    ASSERT_TRUE(main_context_until([&] { return held(); }, kSwayAnswers));
    // The wait belongs inside the capture, so that lines logged while the main context runs are
    // counted too.
    const auto lines = capture_log([&] {
        sway_.reset();
        EXPECT_TRUE(main_context_until([&] { return !held(); }, kSwayAnswers));
    });
    EXPECT_EQ(std::ranges::count(lines, "hold: the connection to the Wayland compositor has ended — full screen is no "
                                        "longer followed"),
              1);
}

}  // namespace
}  // namespace calmora::test
