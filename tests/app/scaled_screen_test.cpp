// Every window on a laptop's 1920 × 1080 screen at 200 % (GDK_SCALE=2, 960
// × 540 logical pixels), smaller than the break window and the history are
// made: each lies within the screen, and what a person must reach in it
// (the break window's buttons, the history's day and its foot, the
// settings) is in view or is once scrolled to.

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "app/sample_log.h"

namespace calmora::test {
namespace {

using nlohmann::json;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

void expect_on_screen(const DesktopWindow& window) {
    SCOPED_TRACE(window.title);
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.width, kScreenWidth);
    EXPECT_LE(window.y + window.height, kScreenHeight);
}

class ScaledScreen : public PageTest {
protected:
    ScaledScreen() : PageTest(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight)) {
        desktop_.env().set("GDK_SCALE", "2");
    }
    void SetUp() override {
        store_settings(settings());
        PageTest::SetUp();
        ASSERT_TRUE(main_page_loaded());
    }
    virtual std::string settings() const {
        return R"({ "idleSecs": 3600, "autostartInitialized": true, "autostartMarkerSynced": true })";
    }

    // Whether the element lies whole inside the page's viewport and is what
    // a click at its centre hits; `scrolled` scrolls it into view first.
    bool in_view(const std::string& selector, bool scrolled) {
        return driver().execute(R"(
            const element = document.querySelector(arguments[0]);
            if (arguments[1]) element.scrollIntoView({ block: "nearest", inline: "nearest" });
            const r = element.getBoundingClientRect();
            const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&
                r.right <= window.innerWidth && r.bottom <= window.innerHeight;
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return inside && element.contains(hit);)",
                                json::array({selector, scrolled})) == true;
    }
    // The page's viewport is all of its window: what is in view is on screen.
    void expect_viewport_is_the_window(const DesktopWindow& window) {
        const json viewport = driver().execute("return [window.innerWidth, window.innerHeight];");
        EXPECT_EQ(viewport[0].get<int>() * 2, window.width);
        EXPECT_EQ(viewport[1].get<int>() * 2, window.height);
    }
    // The driver's window showing the page titled `title`, once it exists.
    bool switch_to(const std::string& title, std::chrono::seconds within) {
        return eventually(
            [&] {
                for (const auto& handle : driver().window_handles()) {
                    driver().switch_to_window(handle);
                    if (driver().execute("return document.title;") == title) return true;
                }
                return false;
            },
            within, std::chrono::milliseconds(500));
    }
};

TEST_F(ScaledScreen, TheMainWindowAndItsSettingsFit) {
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    expect_on_screen(*window);
    expect_viewport_is_the_window(*window);

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('settings-overlay').hidden;") == true; }));
    // Every control of the settings lies within the window once scrolled to.
    const json unreachable = driver().execute(R"js(
        const controls = [...document.querySelectorAll("#settings-overlay .settings-frame :is(button, input, select)")];
        if (controls.length < 3) return ["too few controls: " + controls.length];
        return controls.filter((control) => {
            control.scrollIntoView({ block: "nearest" });
            const r = control.getBoundingClientRect();
            return !(r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight);
        }).map((control) => control.id || control.textContent);)js");
    EXPECT_EQ(unreachable, json::array());
}

class ScaledHistory : public ScaledScreen {
protected:
    ScaledHistory() {
        std::filesystem::create_directories(desktop_.data_dir());
        EXPECT_TRUE(write_half_year(database()));
    }
};

TEST_F(ScaledHistory, TheGrownWindowFitsAndItsFootAndDayAreReachedByScrolling) {
    const auto before = wait_for_window("Calmora");
    ASSERT_TRUE(before);
    driver().click(driver().find("#history-btn"));
    ASSERT_TRUE(eventually([&] { return driver().execute("return document.querySelectorAll('.bar').length;") == 7; }));
    // As wide as the history is made, as tall as the screen.
    std::optional<DesktopWindow> grown;
    ASSERT_TRUE(eventually(
        [&] {
            grown = shown_window("Calmora");
            return grown && grown->width == 1520 && grown->height == kScreenHeight;
        },
        kAppears, kLookAgain))
        << (grown ? grown->width : 0) << "×" << (grown ? grown->height : 0);
    expect_on_screen(*grown);
    expect_viewport_is_the_window(*grown);

    driver().execute("document.querySelector('.bar[tabindex=\"0\"]').dispatchEvent(new MouseEvent('click'));");
    ASSERT_TRUE(eventually([&] { return driver().execute("return !document.getElementById('day').hidden;") == true; }));
    // The page is taller than its window here: what follows needs the scrolling.
    EXPECT_TRUE(driver().execute("const history = document.querySelector('.history');"
                                 "return history.scrollHeight > history.clientHeight;") == true);
    for (const char* selector : {"#day-summary", "#export-btn", "#delete-btn"}) {
        EXPECT_TRUE(in_view(selector, true)) << selector;
    }

    driver().execute(
        "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape',"
        " bubbles: true }));");
    EXPECT_TRUE(eventually(
        [&] {
            const auto now = shown_window("Calmora");
            return now && now->width == before->width && now->height == before->height;
        },
        kAppears, kLookAgain));
}

// A one-minute session kept busy by the pointer runs into overtime.
class ScaledBreakWindow : public ScaledScreen {
protected:
    std::string settings() const override {
        return R"({ "activeMin": 1, "autostartInitialized": true, "autostartMarkerSynced": true })";
    }
};

TEST_F(ScaledBreakWindow, InOvertimeItFitsWithItsButtonsInViewAndTakesTheKeys) {
    std::jthread person([](std::stop_token stop) {
        for (int i = 0; !stop.stop_requested(); ++i) {
            move_pointer(100 + i % 2, 100);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    });
    ASSERT_TRUE(switch_to("Calmora — break", std::chrono::seconds(120)));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('alert-actions').hidden;") == true; }));
    const auto window = wait_for_window("Calmora — break");
    ASSERT_TRUE(window);
    expect_on_screen(*window);
    expect_viewport_is_the_window(*window);
    for (const char* selector : {"#alert-title", "#alert-elapsed", "#act-10", "#act-20", "#act-30", "#act-dismiss"}) {
        EXPECT_TRUE(in_view(selector, false)) << selector;
    }

    // Keys typed into the window reach its page, as they do unscaled.
    driver().execute(
        "window.keysSeen = [];"
        "document.addEventListener('keydown', (event) => window.keysSeen.push(event.key));");
    person.request_stop();
    ASSERT_TRUE(type_keys(*window, {"Escape"}));
    EXPECT_TRUE(eventually([&] { return driver().execute("return window.keysSeen.includes('Escape');") == true; }));
}

// The unsupported-system notice, where no idle source works.
class ScaledNotice : public AppTest {
protected:
    ScaledNotice() : AppTest(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight)) {
        desktop_.env()
            .set("GDK_SCALE", "2")
            .set("WAYLAND_DISPLAY", (desktop_.home() / "no-such-wayland-socket").string())
            .set("GDK_BACKEND", "x11");
    }
};

TEST_F(ScaledNotice, TheUnsupportedSystemNoticeFits) {
    launch();
    const auto window = wait_for_window("Calmora — unsupported system");
    ASSERT_TRUE(window);
    expect_on_screen(*window);
    EXPECT_EQ(window->width, 1120);
    EXPECT_EQ(window->height, 1000);
}

}  // namespace
}  // namespace calmora::test
