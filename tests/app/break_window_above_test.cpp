// The break window on the Wayland desktops people use, as the screen shows
// it: centred, and above every window, also one opened after it. GNOME
// Shell keeps it so for an X11 window (the window process runs on
// XWayland there); sway for a surface in its overlay layer.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/app_test.h"
#include "support/gnome_shell_session.h"
#include "support/screen_picture.h"
#include "support/sway_session.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// The break page's background, and how far a screenshot may stray from it.
constexpr Rgb kPageBackground{15, 20, 25};
constexpr int kTolerance = 14;
constexpr int kBreakWidth = 840;
constexpr int kBreakHeight = 680;

bool shows_window(const ScreenPicture& picture, const Rect& rect) {
    for (const auto& [x, y] : points_inside(rect))
        if (!near(picture.at(x, y), kPageBackground, kTolerance)) return false;
    for (const auto& [x, y] : points_outside(rect))
        if (near(picture.at(x, y), kPageBackground, kTolerance)) return false;
    return true;
}

bool red_around(const ScreenPicture& picture, const Rect& rect) {
    for (const auto& [x, y] : points_outside(rect)) {
        const Rgb pixel = picture.at(x, y);
        if (pixel.r < 120 || pixel.g > 90 || pixel.b > 90) return false;
    }
    return true;
}

class BreakWindowAboveTest : public AppTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json")
            << R"({"activeMin": 30, "idleSecs": 5, "telemetryEnabled": false, "startInBackground": true})";
        ASSERT_EQ(run_command({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=320x240:d=2",
                               clip_.string()},
                              20s),
                  0);
    }

    // A red film opened after the break window: nothing covers it while
    // it is above.
    ChildProcess red_window() {
        return ChildProcess({"mpv", "--no-config", "--really-quiet", "--vo=wlshm", "--ao=null", "--loop=inf",
                             "--keepaspect=no", "--window-maximized=yes", clip_.string()});
    }

    // Until `done` holds for a screenshot; the last one stays beside the
    // test's results to be looked at.
    bool screen_shows(const std::function<bool(const std::string&)>& take,
                      const std::function<bool(const ScreenPicture&)>& done) {
        const auto file = (std::filesystem::current_path() / (name_ + ".png")).string();
        return eventually(
            [&] {
                const auto picture = take(file) ? ScreenPicture::load(file) : std::nullopt;
                return picture && done(*picture);
            },
            kAppears, 500ms);
    }

    void expect_centred_and_above(const std::function<bool(const std::string&)>& take, const Rect& rect) {
        ASSERT_TRUE(calmora_->logs("break started — opening break window"));
        ASSERT_TRUE(screen_shows(take, [&](const auto& picture) { return shows_window(picture, rect); }))
            << "the break window is not at " << rect.x << "," << rect.y << "; see " << name_ << ".png";
        auto film = red_window();
        EXPECT_TRUE(screen_shows(
            take, [&](const auto& picture) { return red_around(picture, rect) && shows_window(picture, rect); }))
            << "a window opened later covers the break window, or never showed; see " << name_ << ".png";
    }

    std::string name_ = std::string("break-window-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::path clip_ = desktop_.home() / "red.mp4";
};

TEST_F(BreakWindowAboveTest, OnGnomeWayland) {
    GnomeShellSession gnome;
    ASSERT_TRUE(gnome.reach_desktop());
    gnome.name_in(desktop_.env(), desktop_.home().string());
    launch();
    ASSERT_TRUE(
        calmora_->logs("windows: on XWayland, as this Wayland desktop has no wlr-layer-shell and keeps only "
                       "X11 windows centred and above"));
    const int work_height = GnomeShellSession::kHeight - GnomeShellSession::kTopBar;
    expect_centred_and_above([&](const std::string& file) { return gnome.screenshot(file); },
                             {(GnomeShellSession::kWidth - kBreakWidth) / 2,
                              GnomeShellSession::kTopBar + (work_height - kBreakHeight) / 2, kBreakWidth,
                              kBreakHeight});
}

TEST_F(BreakWindowAboveTest, OnSway) {
    SwaySession sway;
    desktop_.env()
        .set("WAYLAND_DISPLAY", sway.wayland_display())
        .set("XDG_RUNTIME_DIR", desktop_.home().string())
        .unset("DISPLAY");
    launch();
    ASSERT_TRUE(calmora_->logs("windows: on Wayland; the break window is a layer above all windows (wlr-layer-shell)"));
    // Centred on the output, which has no panel here.
    expect_centred_and_above([&](const std::string& file) { return sway.screenshot(file); },
                             {(1280 - kBreakWidth) / 2, (800 - kBreakHeight) / 2, kBreakWidth, kBreakHeight});
}

}  // namespace
}  // namespace calmora::test
