// The heads-up on GNOME Shell (headless, on Wayland): GNOME shows an
// application's notifications only when it knows the application's
// launcher, and a click on the banner opens the main window, which was not
// shown.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "support/gnome_shell_session.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

class GnomeHeadsUpTest : public AppTest {
protected:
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
    ASSERT_TRUE(gnome.reach_desktop());
    gnome.name_in(desktop_.env(), desktop_.home().string());
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 2, "telemetryEnabled": false,
        "startInBackground": true, "autostartInitialized": true, "autostartMarkerSynced": true})";
    auto& calmora = launch({"--autostarted"});
    ASSERT_TRUE(main_page_ready());
    ASSERT_FALSE(shown_window("Calmora"));
    ASSERT_TRUE(calmora.logs("heads-up: a break is due in a minute", 90s));

    // A banner of the Shell's own may come first: a click opens its message
    // list instead, which Escape closes, and the next banner is the heads-up.
    constexpr unsigned kEscape = 0xff1b;
    const auto opened_by_a_click = [&] {
        if (shown_window("Calmora")) return true;  // also when it came late after a click
        if (!gnome.banner_shown()) return false;
        if (gnome.click(GnomeShellSession::kWidth / 2, GnomeShellSession::kBannerY) &&
            eventually([&] { return shown_window("Calmora").has_value(); }, 5s, 200ms))
            return true;
        gnome.press_key(kEscape);
        return false;
    };
    EXPECT_TRUE(eventually(opened_by_a_click, 2 * kAppears, 500ms));
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

}  // namespace
}  // namespace calmora::test
