// The heads-up on GNOME Shell (headless, on Wayland): GNOME shows an
// application's notifications only when it knows the application's
// launcher, and a click on the banner opens the main window, which was not
// shown.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "support/gnome_shell_session.h"
#include "support/screen_picture.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// Where GNOME draws a banner: at the top, in the middle.
constexpr int kBannerX = GnomeShellSession::kWidth / 2;
constexpr int kBannerY = 70;

class GnomeHeadsUpTest : public AppTest {
protected:
    // Whether a banner covers the top of the empty desktop.
    bool banner_shown(const GnomeShellSession& gnome) const {
        const auto shot = (desktop_.home() / "top.png").string();
        const auto picture = gnome.screenshot(shot) ? ScreenPicture::load(shot) : std::nullopt;
        return picture &&
               !near(picture->at(kBannerX, kBannerY), picture->at(kBannerX, GnomeShellSession::kHeight / 2), 4);
    }

    // A launcher as the package or the run command installs one.
    std::filesystem::path launcher_dir() const {
        const auto data = desktop_.home() / "launcher";
        std::filesystem::create_directories(data / "applications");
        std::ofstream(data / "applications/com.calmora.app.desktop")
            << "[Desktop Entry]\nType=Application\nName=Calmora\nExec=" CALMORA_EXECUTABLE "\nIcon=com.calmora.app\n";
        return data;
    }
};

TEST_F(GnomeHeadsUpTest, AClickOnTheBannerOpensTheMainWindow) {
    GnomeShellSession gnome({"XDG_DATA_DIRS=" + launcher_dir().string() + ":/usr/local/share:/usr/share"});
    ASSERT_TRUE(gnome.leave_overview());
    // The Shell's own banners of its start stay while nobody is active.
    ASSERT_TRUE(eventually([&] { return gnome.nudge_pointer() && !banner_shown(gnome); }, kAppears, 500ms));
    desktop_.env()
        .set("WAYLAND_DISPLAY", gnome.wayland_display())
        .set("DISPLAY", gnome.x_display())
        .set("XAUTHORITY", gnome.x_authority())
        .set("XDG_RUNTIME_DIR", desktop_.home().string());
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 2, "telemetryEnabled": false,
        "startInBackground": true, "autostartInitialized": true, "autostartMarkerSynced": true})";
    auto& calmora = launch({"--autostarted"});
    ASSERT_TRUE(main_page_ready());
    ASSERT_FALSE(shown_window("Calmora"));
    ASSERT_TRUE(calmora.logs("heads-up: a break is due in a minute", 90s));

    ASSERT_TRUE(eventually([&] { return banner_shown(gnome); }, kAppears, 200ms));
    ASSERT_TRUE(gnome.click(kBannerX, kBannerY));
    EXPECT_TRUE(wait_for_window("Calmora"));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
