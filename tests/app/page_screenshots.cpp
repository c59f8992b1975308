// Screenshots of the real program under Xvfb, for people to look at: the
// main page, a help bubble, the settings overlay, the pause, the widget view, the break
// window in a break and in overtime, the update notice and the history; the
// break window and the history also at 200 % on a laptop's screen.
// scripts/screenshots.sh builds and runs this; the pictures
// go to $CALMORA_SCREENSHOTS. With CALMORA_SCREENSHOTS_ON=gnome the program
// runs on GNOME Shell (headless, on Wayland) instead, and each picture is
// the whole screen as the Shell shows it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "app/sample_log.h"
#include "support/child_process.h"
#include "support/gnome_shell_session.h"
#include "support/loopback_server.h"

namespace calmora::test {
namespace {

using nlohmann::json;

class Screenshots : public PageTest {
protected:
    // `screen` ("1920x1080") is the desktop's size, Xvfb's own when empty.
    explicit Screenshots(const std::string& screen = {}) : PageTest(screen) {}
    void SetUp() override {
        const char* dir = std::getenv("CALMORA_SCREENSHOTS");
        if (!dir) GTEST_SKIP() << "set CALMORA_SCREENSHOTS to the folder for the pictures";
        out_ = dir;
        std::filesystem::create_directories(out_);
        if (const char* on = std::getenv("CALMORA_SCREENSHOTS_ON"); on && std::string_view(on) == "gnome") {
            ASSERT_NO_FATAL_FAILURE(start_gnome());
        }
        store_settings(settings());
        PageTest::SetUp();
        ASSERT_TRUE(main_page_loaded());
    }
    // A break comes after eight idle seconds, for the break window picture.
    virtual std::string settings() const {
        return R"({ "idleSecs": 8, "telemetryEnabled": false, "autostartInitialized": true,
                    "autostartMarkerSynced": true })";
    }
    // The driver's window showing the page titled `title`, once it exists.
    void switch_to(const std::string& title) {
        std::string found;
        ASSERT_TRUE(eventually(
            [&] {
                for (const auto& handle : driver().window_handles()) {
                    driver().switch_to_window(handle);
                    if (driver().execute("return document.title;") == title) found = handle;
                }
                return !found.empty();
            },
            std::chrono::seconds(120), std::chrono::milliseconds(500)));
        driver().switch_to_window(found);
    }

    void start_gnome() {
        gnome_.emplace();
        ASSERT_TRUE(gnome_->reach_desktop());
        gnome_->name_in(desktop_.env(), desktop_.home().string());
    }

    void shoot(const std::string& name) {
        // Transitions (ring, bubbles) end within half a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (gnome_) EXPECT_TRUE(gnome_->screenshot(out_ / (name + ".png")));
        else driver().save_screenshot(out_ / (name + ".png"));
    }
    // The screen as it shows, or what of it `window` covers, in the
    // screen's own pixels also where the program is scaled.
    void shoot_screen(const std::string& name, const std::optional<DesktopWindow>& window = std::nullopt) {
        if (gnome_) return shoot(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::vector<std::string> argv{"env", "GDK_SCALE=1", CALMORA_DESKTOP_SHOT, (out_ / (name + ".png")).string()};
        if (window) {
            for (const int value : {window->x, window->y, window->width, window->height})
                argv.push_back(std::to_string(value));
        }
        EXPECT_EQ(run_command(argv), 0);
    }
    // Puts the real pointer over the middle of the element, so :hover applies.
    void hover(const std::string& selector) {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        const json box = driver().execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];",
            json::array({selector}));
        const int x = window->x + box[0].get<int>(), y = window->y + box[1].get<int>();
        ASSERT_TRUE(gnome_ ? gnome_->point_at(x, y) : move_pointer(x, y));
    }

    // The smallest window with the widest texts a day can show.
    void at_minimum_size_with_the_longest_totals() {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, "400", "460"}), 0);
        ASSERT_TRUE(eventually([&] { return shown_window("Calmora") && shown_window("Calmora")->height == 460; },
                               kAppears, kLookAgain));
        driver().execute(
            "for (const [id, text] of [['stat-total', '23h 59m'], ['stat-active', '23h 59m'],"
            " ['stat-overtime', '23h 59m'], ['stat-break', '23h 59m'], ['stat-sessions', '288']])"
            "  document.getElementById(id).textContent = text;");
        shoot("main-minimum");
        ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, "460", "600"}), 0);
    }

    // The pause's note at the smallest size, over the footer it leaves inside.
    void paused_at_minimum_size() {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, "400", "460"}), 0);
        ASSERT_TRUE(eventually([&] { return shown_window("Calmora") && shown_window("Calmora")->height == 460; },
                               kAppears, kLookAgain));
        hover(".titlebar-title");  // off the cards, which the smaller window brings under it
        shoot("paused-minimum");
        ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, "460", "600"}), 0);
    }

    // The native menu is not part of the page: the whole screen is taken.
    void with_the_menu_on_the_clock() {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        const json clock = driver().execute(
            "const r = document.getElementById('time').getBoundingClientRect();"
            "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
        ASSERT_EQ(run_command({"xdotool", "mousemove", std::to_string(window->x + clock[0].get<int>()),
                               std::to_string(window->y + clock[1].get<int>()), "click", "3"}),
                  0);
        shoot_screen("clock-menu");
        ASSERT_TRUE(type_keys(*window, {"Escape"}));
    }

    std::filesystem::path out_;
    std::optional<GnomeShellSession> gnome_;
};

TEST_F(Screenshots, OfThePages) {
    ASSERT_TRUE(move_pointer(0, 0));
    shoot("main");
    at_minimum_size_with_the_longest_totals();
    with_the_menu_on_the_clock();
    hover(".card:nth-child(2)");
    shoot("main-help");
    // The overlay opens and closes once the program has answered the page:
    // the picture waits for it, and the pause button is under it until it has gone.
    const auto overlay_shown = [&] {
        return driver().execute("return !document.getElementById('settings-overlay').hidden;") == true;
    };
    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually(overlay_shown));
    shoot("settings");
    driver().click(driver().find("#settings-close"));
    ASSERT_TRUE(eventually([&] { return !overlay_shown(); }));
    driver().click(driver().find("#pause-btn"));
    shoot("pause-menu");
    driver().click(driver().find("[data-length='hour']"));
    ASSERT_TRUE(eventually([&] { return driver().execute("return document.body.dataset.paused;") == "true"; }));
    shoot("paused");
    paused_at_minimum_size();
    driver().click(driver().find("#resume-btn"));  // the break window below needs the reminders
    driver().click(driver().find("#widget-btn"));
    ASSERT_TRUE(eventually([&] { return shown_window("Calmora") && shown_window("Calmora")->width == 300; }, kAppears,
                           kLookAgain));
    hover("#widget-total");
    shoot("widget");

    // Nobody touches the desktop now: the break window opens.
    switch_to("Calmora — break");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shoot("break");
}

// A one-minute session kept busy by the pointer runs into overtime.
class OvertimeScreenshot : public Screenshots {
protected:
    using Screenshots::Screenshots;
    std::string settings() const override {
        return R"({ "activeMin": 1, "telemetryEnabled": false, "autostartInitialized": true,
                    "autostartMarkerSynced": true })";
    }
    // Runs `shoot` once the break window has shown overtime for a while.
    void in_overtime(const std::function<void()>& shoot) {
        std::atomic<bool> busy = true;
        std::thread person([&] {
            for (int i = 0; busy; ++i) {
                move_pointer(600 + i % 2, 500);
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
        });
        switch_to("Calmora — break");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        shoot();
        busy = false;
        person.join();
    }
};

TEST_F(OvertimeScreenshot, OfTheBreakWindowInOvertime) {
    in_overtime([&] { shoot("overtime"); });
}

// The history on a half year of the log: the week, the month, the half
// year and one day.
class HistoryScreenshots : public Screenshots {
protected:
    explicit HistoryScreenshots(const std::string& screen = {}) : Screenshots(screen) {
        std::filesystem::create_directories(desktop_.data_dir());
        EXPECT_TRUE(write_half_year(database()));
    }
    // No break, and so no break window, while the pictures are taken.
    std::string settings() const override {
        return R"({ "idleSecs": 3600, "telemetryEnabled": false, "autostartInitialized": true,
                    "autostartMarkerSynced": true })";
    }
    // The window as the screen shows it: the driver's own pictures of this
    // page do not come.
    void shoot_window(const std::string& name) {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        shoot_screen(name, window);
    }
    void show(const std::string& button, int bars) {
        driver().execute("document.querySelector(arguments[0]).click();", json::array({button}));
        ASSERT_TRUE(
            eventually([&] { return driver().execute("return document.querySelectorAll('.bar').length;") == bars; }));
    }
};

TEST_F(HistoryScreenshots, OfTheHistory) {
    ASSERT_TRUE(move_pointer(0, 0));
    driver().click(driver().find("#history-btn"));
    show("#kind-week", 7);
    shoot_window("history-week");
    driver().execute("document.querySelector('.bar[tabindex=\"0\"]').dispatchEvent(new MouseEvent('click'));");
    ASSERT_TRUE(eventually([&] { return driver().execute("return !document.getElementById('day').hidden;") == true; }));
    shoot_window("history-day");
    const int days_in_month =
        driver().execute("const d = new Date(); return new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();");
    show("#kind-month", days_in_month);
    shoot_window("history-month");
    show("#kind-halfYear", 26);
    shoot_window("history-half-year");
}

// At 200 % on a laptop's 1920 × 1080 screen, 960 × 540 logical pixels: the
// break window in overtime and the history with a day open, at its top and
// scrolled to its foot, as the screen shows them.
constexpr const char* kLaptopScreen = "1920x1080";

class ScaledOvertimeScreenshot : public OvertimeScreenshot {
protected:
    ScaledOvertimeScreenshot() : OvertimeScreenshot(kLaptopScreen) { desktop_.env().set("GDK_SCALE", "2"); }
};

TEST_F(ScaledOvertimeScreenshot, OfTheBreakWindowInOvertimeAt200Percent) {
    in_overtime([&] { shoot_screen("overtime-200"); });
}

class ScaledHistoryScreenshots : public HistoryScreenshots {
protected:
    ScaledHistoryScreenshots() : HistoryScreenshots(kLaptopScreen) { desktop_.env().set("GDK_SCALE", "2"); }
};

TEST_F(ScaledHistoryScreenshots, OfTheHistoryAt200Percent) {
    ASSERT_TRUE(move_pointer(0, 0));
    driver().click(driver().find("#history-btn"));
    show("#kind-week", 7);
    driver().execute("document.querySelector('.bar[tabindex=\"0\"]').dispatchEvent(new MouseEvent('click'));");
    ASSERT_TRUE(eventually([&] { return driver().execute("return !document.getElementById('day').hidden;") == true; }));
    shoot_screen("history-day-200");
    driver().execute("document.getElementById('delete-btn').scrollIntoView({ block: 'nearest' });");
    shoot_screen("history-foot-200");
}

// The update notice, from a build of the program whose web site is a
// loopback server answering as the real one does.
class UpdateScreenshot : public Screenshots {
protected:
    UpdateScreenshot() { program_ = CALMORA_LOOPBACK_SITE_EXECUTABLE; }
    std::string settings() const override {
        return R"({ "autostartInitialized": true, "autostartMarkerSynced": true })";
    }
    LoopbackServer endpoint{R"(<!doctype html><script>
        parent.postMessage({type: "calmora-version", latest: "1.1.0", updateAvailable: true}, "*");
    </script>)",
                            CALMORA_LOOPBACK_SITE_PORT};
};

TEST_F(UpdateScreenshot, OfTheUpdateNotice) {
    ASSERT_TRUE(move_pointer(0, 0));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('update-overlay').hidden;") == true; }, kAppears,
        kLookAgain));
    shoot("update");
}

}  // namespace
}  // namespace calmora::test
