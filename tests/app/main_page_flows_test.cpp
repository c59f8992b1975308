// The main page as a person uses it, in the real program driven through
// WebDriver, with real keys and clicks where the desktop matters.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tray_host.h"

namespace calmora::test {
namespace {

using nlohmann::json;

// Leaves the first-run login entry steps done, unless a test wants them.
constexpr const char* kSecondRun = R"("autostartInitialized": true, "autostartMarkerSynced": true)";

class MainPageFlow : public PageTest {
protected:
    bool overlay_shown() { return driver().execute("return !document.getElementById('settings-overlay').hidden;"); }
    bool above(const DesktopWindow& window) {
        return window_property(window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }
    bool becomes_above(bool wanted) {
        return eventually(
            [&] {
                const auto window = shown_window("Calmora");
                return window && above(*window) == wanted;
            },
            kAppears, kLookAgain);
    }
    std::filesystem::path login_entry() const { return desktop_.home() / ".config/autostart/Calmora.desktop"; }
    // The main window shown at this width, from one look: leaving the widget
    // view hides it and shows it again, so a second look may find nothing.
    static bool shown_at_width(int width) {
        const auto shown = shown_window("Calmora");
        return shown && shown->width == width;
    }
};

class BreakSoon : public MainPageFlow {
protected:
    void SetUp() override {
        store_settings(std::string("{ \"idleSecs\": 5, ") + kSecondRun + " }");
        MainPageFlow::SetUp();
    }
};

TEST_F(BreakSoon, ClockFollowsTicksAndTotalsFollowAPhaseChange) {
    ASSERT_TRUE(main_page_loaded());
    const auto first = text_of("time");
    EXPECT_TRUE(eventually([&] { return text_of("time") != first; }, kAppears, std::chrono::milliseconds(100)));
    // The session in progress is in today's totals from its start, and
    // they go on with it. Read together: under load the first session may
    // already be over by the time the page answers.
    const auto session = [&] {
        return driver().execute(
            "return ['phase', 'stat-sessions', 'stat-active', 'widget-total-val', 'stat-break']"
            ".map((id) => document.getElementById(id).textContent);");
    };
    const auto before = session();
    if (before[0] != "Break") {
        EXPECT_EQ(before[1], "1");
        EXPECT_EQ(before[2], before[3]);  // one figure: the totals and the widget
        EXPECT_TRUE(eventually([&] { return session()[2] != before[2]; }, kAppears, std::chrono::milliseconds(100)));
    }

    // Nobody touches this desktop: after five idle seconds the break begins;
    // the finished session stays counted, and the break in progress counts.
    EXPECT_TRUE(becomes("phase", "Break"));
    EXPECT_TRUE(becomes("stat-sessions", "1"));
    EXPECT_NE(text_of("stat-active"), "0s");
    EXPECT_TRUE(eventually([&] { return text_of("stat-break") != "0s"; }, kAppears, std::chrono::milliseconds(100)));
    EXPECT_EQ(driver().execute("return document.body.dataset.phase;"), "break");
}

TEST_F(MainPageFlow, SettingsOverlaySavesAndReachesTheCoreAcrossARestart) {
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(main_page_ready());
    ASSERT_TRUE(std::filesystem::exists(login_entry()));  // the first run creates it

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually([&] { return overlay_shown(); }));
    EXPECT_EQ(driver().execute("return document.getElementById('active').value;"), "45");
    driver().execute("document.getElementById('active').value = '25';");
    driver().click(driver().find("#autostart"));
    driver().click(driver().find("#settings-close"));
    ASSERT_TRUE(eventually([&] { return !overlay_shown(); }));

    EXPECT_EQ(core_state()["activeSecs"], 1500);
    EXPECT_FALSE(std::filesystem::exists(login_entry()));
    const auto stored = json::parse(read_file(desktop_.data_dir() / "settings.json"));
    EXPECT_EQ(stored["activeMin"], 25);

    restart();
    ASSERT_TRUE(main_page_loaded());
    EXPECT_EQ(core_state()["activeSecs"], 1500);
    EXPECT_FALSE(std::filesystem::exists(login_entry()));
}

class SecondRun : public MainPageFlow {
protected:
    void SetUp() override {
        store_settings(std::string("{ ") + kSecondRun + " }");
        MainPageFlow::SetUp();
    }
};

// A pause chosen in the title bar shows under the timer, is kept across a
// restart, and ends with Resume.
TEST_F(SecondRun, APauseFromTheTitleBarOutlivesARestartAndEndsWithResume) {
    ASSERT_TRUE(main_page_loaded());
    const auto note_shown = [&] { return driver().execute("return !document.getElementById('pause-note').hidden;"); };
    EXPECT_EQ(note_shown(), false);
    driver().click(driver().find("#pause-btn"));
    driver().click(driver().find("[data-length='tomorrow']"));
    ASSERT_TRUE(eventually([&] { return note_shown() == true; }));
    EXPECT_TRUE(text_of("pause-text").starts_with("Reminders paused until ")) << text_of("pause-text");
    const auto until = core_state()["pausedUntil"];
    ASSERT_TRUE(until.is_number_integer());
    EXPECT_EQ(json::parse(read_file(desktop_.data_dir() / "settings.json"))["pausedUntil"], until);

    restart();
    ASSERT_TRUE(main_page_loaded());
    EXPECT_EQ(core_state()["pausedUntil"], until);
    ASSERT_TRUE(eventually([&] { return note_shown() == true; }));
    driver().click(driver().find("#resume-btn"));
    ASSERT_TRUE(eventually([&] { return note_shown() == false; }));
    EXPECT_TRUE(core_state()["pausedUntil"].is_null());
    EXPECT_TRUE(json::parse(read_file(desktop_.data_dir() / "settings.json"))["pausedUntil"].is_null());
}

// A panel that comes after the program gets its icon; the menu's Settings
// brings the hidden main window back with the overlay open.
TEST_F(SecondRun, TheTrayMenusSettingsBringsTheWindowBackWithTheOverlay) {
    ASSERT_TRUE(main_page_loaded());
    TrayHost panel(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(eventually([&] { return panel.item().has_value(); }, kAppears, std::chrono::milliseconds(100)));
    EXPECT_FALSE(overlay_shown());
    // Hidden by the window manager: the driver's own click would wait for the hidden page to draw.
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    ASSERT_EQ(run_command({"wmctrl", "-i", "-c", window->id}), 0);
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    panel.click("Settings");
    ASSERT_TRUE(wait_for_window("Calmora"));
    EXPECT_TRUE(eventually([&] { return overlay_shown(); }));
}

TEST_F(SecondRun, EscapeAndTheBackdropCloseTheOverlay) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually([&] { return overlay_shown(); }));
    ASSERT_TRUE(type_keys(*window, {"Escape"}));
    EXPECT_TRUE(eventually([&] { return !overlay_shown(); }));

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually([&] { return overlay_shown(); }));
    // The backdrop shows around the frame, e.g. near the bottom left corner.
    ASSERT_EQ(run_command({"xdotool", "mousemove", std::to_string(window->x + 20),
                           std::to_string(window->y + window->height - 20), "click", "1"}),
              0);
    EXPECT_TRUE(eventually([&] { return !overlay_shown(); }));
}

// At the smallest size and the usual one, with the widest texts a day can
// show, every text lies inside its card, the cards inside the column of
// the totals, and all of it inside the window.
TEST_F(SecondRun, TheLongestTotalsFitAtTheSmallestAndTheUsualSize) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    constexpr const char* kMisplaced = R"(
        for (const [id, text] of [['stat-total', '23h 59m'], ['stat-active', '23h 59m'],
                                  ['stat-overtime', '23h 59m'], ['stat-break', '23h 59m'], ['stat-sessions', '288']])
            document.getElementById(id).textContent = text;
        const misplaced = [];
        const textBox = (element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return range.getBoundingClientRect();
        };
        const within = (name, a, b) => {
            if (a.left < b.left - 0.5 || a.right > b.right + 0.5 || a.top < b.top - 0.5 || a.bottom > b.bottom + 0.5)
                misplaced.push(name);
        };
        const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
        for (const id of ['phase', 'time', 'stat-total', 'idle', 'version'])
            within(id, textBox(document.getElementById(id)), view);
        const column = document.querySelector('.totals').getBoundingClientRect();
        for (const card of document.querySelectorAll('.card')) {
            const box = card.getBoundingClientRect();
            const label = card.querySelector('.card-label').textContent;
            within(`${label} card`, box, column);
            within(`${label} card`, box, view);
            for (const text of card.querySelectorAll('strong, .card-label'))
                within(`${label}: ${text.textContent}`, textBox(text), box);
        }
        return misplaced;)";
    for (const auto& [width, height] : {std::pair{400, 460}, std::pair{460, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, std::to_string(width), std::to_string(height)}),
                  0);
        ASSERT_TRUE(eventually([&] {
            return driver().execute("return [innerWidth, innerHeight];") == nlohmann::json::array({width, height});
        }));
        EXPECT_EQ(driver().execute(kMisplaced), nlohmann::json::array());
    }
}

// At the smallest size, the note of a pause (and one of a postponed break
// under it) takes its room from the ring: the footer stays in the window,
// and nothing lies over anything else.
TEST_F(SecondRun, TheNotesUnderTheTimerLeaveTheFooterInTheSmallestWindow) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    ASSERT_EQ(run_command({"xdotool", "windowsize", window->id, "400", "460"}), 0);
    ASSERT_TRUE(
        eventually([&] { return driver().execute("return [innerWidth, innerHeight];") == json::array({400, 460}); }));
    driver().click(driver().find("#pause-btn"));
    driver().click(driver().find("[data-length='hour']"));
    ASSERT_TRUE(eventually([&] { return driver().execute("return document.body.dataset.paused;") == "true"; }));
    // Shown and measured in one go: the next tick hides a note the core does not know.
    constexpr const char* kMisplaced = R"(
        if (arguments[0]) {
            const note = document.getElementById('postpone-note');
            note.textContent = 'Break postponed until 14:32';
            note.hidden = false;
        }
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const misplaced = [];
        const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
        const inside = (id, outer) => {
            const r = box(id);
            if (r.left < outer.left || r.right > outer.right || r.top < outer.top || r.bottom > outer.bottom)
                misplaced.push(`${id} outside`);
        };
        const above = (upper, lower) => {
            if (box(upper).bottom > box(lower).top + 0.5) misplaced.push(`${upper} over ${lower}`);
        };
        for (const id of ['ring-progress', 'pause-text', 'resume-btn', 'idle', 'version']) inside(id, view);
        const notes = ['pause-note', ...(arguments[0] ? ['postpone-note'] : [])];
        for (const id of notes) inside(id, view);
        above('ring-progress', notes[0]);
        notes.slice(1).forEach((id, i) => above(notes[i], id));
        above(notes.at(-1), 'stat-total');
        above('stat-total', 'idle');
        return misplaced;)";
    EXPECT_EQ(driver().execute(kMisplaced, json::array({false})), json::array());
    // A break postponed while paused: its note, as the page shows it, under the pause's.
    EXPECT_EQ(driver().execute(kMisplaced, json::array({true})), json::array());
}

// The ✕ under the pointer hides the window; shown again from the tray with
// the pointer elsewhere, the ✕ is not lit and its tip does not show.
TEST_F(SecondRun, TheCloseButtonIsNotLitWhenTheTrayBringsTheWindowBack) {
    ASSERT_TRUE(main_page_loaded());
    TrayHost panel(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(eventually([&] { return panel.item().has_value(); }, kAppears, std::chrono::milliseconds(100)));
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const json close = driver().execute(
        "const r = document.getElementById('close-btn').getBoundingClientRect();"
        "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
    ASSERT_TRUE(move_pointer(window->x + close[0].get<int>(), window->y + close[1].get<int>()));
    const auto lit = [&] {
        return driver().execute(
            "const close = document.getElementById('close-btn');"
            "return [getComputedStyle(close, '::after').opacity === '1',"
            " getComputedStyle(close).backgroundColor !== 'rgba(0, 0, 0, 0)'];");
    };
    ASSERT_TRUE(eventually([&] { return lit() == json::array({true, true}); }, kAppears, kLookAgain));

    ASSERT_EQ(run_command({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(wait_until_hidden("Calmora"));
    ASSERT_TRUE(move_pointer(0, 0));
    panel.activate();
    ASSERT_TRUE(wait_for_window("Calmora"));
    ASSERT_TRUE(eventually([&] { return driver().execute("return document.visibilityState;") == "visible"; }));
    EXPECT_EQ(lit(), json::array({false, false}));
}

// A button's tip shows under a resting pointer, drawn by the page rather
// than as a native tooltip window, and goes when a dialog opens over it.
TEST_F(SecondRun, AButtonsTipGoesWhenTheOverlayOpensOverIt) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto tip_shown = [&] {
        return driver().execute(
                   "const gear = document.getElementById('settings-btn');"
                   "return getComputedStyle(gear, '::after').opacity === '1';") == true;
    };
    const auto our_windows = [] {
        const auto found = output_of({"xdotool", "search", "--onlyvisible", "--class", "com.calmora.app"});
        return found ? std::ranges::count(*found, '\n') : 0;
    };
    const auto windows_before = our_windows();
    const auto gear = driver().execute(
        "const r = document.getElementById('settings-btn').getBoundingClientRect();"
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
    const auto x = std::to_string(window->x + gear[0].get<int>());
    const auto y = std::to_string(window->y + gear[1].get<int>());
    ASSERT_EQ(run_command({"xdotool", "mousemove", x, y, "sleep", "0.1", "mousemove", x, y}), 0);
    ASSERT_TRUE(eventually(tip_shown));
    EXPECT_EQ(our_windows(), windows_before);  // no tooltip window of its own

    ASSERT_EQ(run_command({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(eventually([&] { return overlay_shown(); }));
    EXPECT_TRUE(eventually([&] { return !tip_shown(); }));
}

// The overlay is modal for the keyboard too: focus starts in it, a whole
// round of Tab never reaches the title bar behind it, and closing it gives
// focus back to the gear.
TEST_F(SecondRun, TheKeyboardStaysInTheOverlayWhileItIsOpen) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto focused = [&] {
        return driver().execute("const at = document.activeElement;"
                                "return (at.closest('#settings-overlay') ? 'overlay:' : 'page:') + "
                                "(at.id || at.getAttribute('aria-describedby') || at.tagName);").get<std::string>();
    };

    driver().click(driver().find("#settings-btn"));
    ASSERT_TRUE(eventually([&] { return overlay_shown(); }));
    EXPECT_TRUE(eventually([&] { return focused() == "overlay:active"; }));
    std::set<std::string> visited;
    for (int press = 0; press < 16; ++press) {
        const auto before = focused();
        ASSERT_TRUE(type_keys(*window, {"Tab"}));
        ASSERT_TRUE(eventually([&] { return focused() != before; })) << "Tab left the focus on " << before;
        visited.insert(focused());
    }
    for (const auto& place : visited) EXPECT_TRUE(place.starts_with("overlay:")) << place;
    EXPECT_TRUE(visited.contains("overlay:settings-close"));  // a whole round, wrapped

    ASSERT_TRUE(type_keys(*window, {"Escape"}));
    EXPECT_TRUE(eventually([&] { return !overlay_shown(); }));
    EXPECT_EQ(focused(), "page:settings-btn");
    EXPECT_TRUE(shown_window("Calmora").has_value());
}

// Every help bubble can be reached with Tab and shows while focused, and
// Tab past the last control comes round to the first again.
TEST_F(SecondRun, TabReachesEveryHelpBubbleAndComesRound) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto focused = [&] {
        return driver()
            .execute("const at = document.activeElement;"
                     "const bubble = document.getElementById(at.getAttribute('aria-describedby'));"
                     "return (at.id || at.getAttribute('aria-describedby') || at.tagName) +"
                     " (bubble && getComputedStyle(bubble).visibility === 'visible' ? ' shown' : '');")
            .get<std::string>();
    };
    std::vector<std::string> visited;
    for (int press = 0; press < 16; ++press) {
        const auto before = focused();
        ASSERT_TRUE(type_keys(*window, {"Tab"}));
        ASSERT_TRUE(eventually([&] { return focused() != before; })) << "Tab left the focus on " << before;
        visited.push_back(focused());
    }
    for (const char* help : {"help-total shown", "help-card-active shown", "help-card-overtime shown",
                             "help-card-break shown", "help-card-sessions shown"}) {
        EXPECT_NE(std::ranges::find(visited, help), visited.end()) << help << " in " << testing::PrintToString(visited);
    }
    EXPECT_GE(std::ranges::count(visited, std::string("settings-btn")), 2) << testing::PrintToString(visited);
}

// Put somewhere, hidden and shown again in each way the program hides its
// main window, the window comes back where it was put.
TEST_F(SecondRun, TheWindowComesBackWhereItWasPut) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto at = [&](int x, int y) {
        return eventually(
            [&] {
                const auto shown = shown_window("Calmora");
                return shown && shown->x == x && shown->y == y;
            },
            kAppears, kLookAgain);
    };
    const auto launch_again = [&] {
        ASSERT_TRUE(wait_until_hidden("Calmora"));
        CalmoraProcess second(desktop_.home() / "second-stderr.log");
        EXPECT_EQ(second.wait(), 0);
    };
    const auto width_becomes = [&](int width) {
        ASSERT_TRUE(eventually([&] { return shown_at_width(width); }, kAppears, kLookAgain));
    };
    const auto where = [] {
        const auto shown = shown_window("Calmora");
        return shown ? std::to_string(shown->x) + "," + std::to_string(shown->y) : std::string("nowhere: hidden");
    };
    const struct {
        const char* way;
        int x, y;
        std::function<void()> hide_and_show;
    } ways[] = {
        {"close to background, then a second launch", 140, 70,
         [&] {
             driver().click(driver().find("#close-btn"));
             launch_again();
         }},
        {"the window manager's close, then a second launch", 620, 390,
         [&] {
             ASSERT_EQ(run_command({"wmctrl", "-i", "-c", window->id}), 0);
             launch_again();
         }},
        {"into the widget view and out of it", 700, 150,
         [&] {
             driver().click(driver().find("#widget-btn"));
             width_becomes(300);
             driver().click(driver().find("#restore-btn"));
             width_becomes(460);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_EQ(run_command({"xdotool", "windowmove", window->id, std::to_string(way.x), std::to_string(way.y)}), 0);
        ASSERT_TRUE(at(way.x, way.y));
        way.hide_and_show();
        EXPECT_TRUE(at(way.x, way.y)) << "shown at " << where();
    }
}

// On the title bar a double click maximizes and restores, and a press that
// moves drags the window, with real clicks under a window manager.
TEST_F(SecondRun, TheTitleBarMaximizesOnADoubleClickAndDragsOnAMove) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto maximized = [&] {
        const auto shown = shown_window("Calmora");
        return shown && window_property(*shown, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_VERT") !=
                            std::string::npos;
    };
    // Beside the title, clear of the buttons, wherever the window is now.
    const auto title_bar = [&] {
        const auto shown = *shown_window("Calmora");
        return std::pair{std::to_string(shown.x + shown.width / 2 + 60), std::to_string(shown.y + 16)};
    };
    for (const bool wanted : {true, false}) {
        const auto [x, y] = title_bar();
        ASSERT_EQ(run_command({"xdotool", "mousemove", x, y, "click", "--repeat", "2", "--delay", "120", "1"}), 0);
        EXPECT_TRUE(eventually([&] { return maximized() == wanted; }, kAppears, kLookAgain)) << wanted;
    }

    const auto before = *shown_window("Calmora");
    const auto [x, y] = title_bar();
    ASSERT_EQ(run_command({"xdotool", "mousemove", x, y, "mousedown", "1"}), 0);
    // The page asks for the move when the press reaches it, later on a busy
    // machine: the button stays down, the pointer moving, until the window follows.
    const bool moved = eventually(
        [&] {
            run_command({"xdotool", "mousemove_relative", "--", "4", "3"});
            const auto now = shown_window("Calmora");
            return now && now->x != before.x;
        },
        kAppears, std::chrono::milliseconds(100));
    ASSERT_EQ(run_command({"xdotool", "mouseup", "1"}), 0);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(maximized());
}

// A right-click on the clock with nothing selected opens a menu that can
// copy the clock: the page selects it first, and keeps it selected while
// the clock ticks on.
TEST_F(SecondRun, ARightClickOnTheClockOffersItsTextToCopy) {
    ASSERT_TRUE(main_page_loaded());
    const auto window = wait_for_window("Calmora");
    ASSERT_TRUE(window);
    const auto selected = [&] {
        return driver().execute("return window.getSelection().toString();").get<std::string>();
    };
    // Read in one script: two reads may straddle a tick.
    const auto selection_is_clock = [&] {
        return driver().execute("return window.getSelection().toString() === "
                                "document.getElementById('time').textContent;") == true;
    };
    const auto menus = [] {
        const auto found = output_of({"xdotool", "search", "--onlyvisible", "--class", "com.calmora.app"});
        return found ? std::ranges::count(*found, '\n') : 0;
    };
    const auto windows_before = menus();
    const auto clock = driver().execute(
        "const r = document.getElementById('time').getBoundingClientRect();"
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
    ASSERT_EQ(run_command({"xdotool", "mousemove", std::to_string(window->x + clock[0].get<int>()),
                           std::to_string(window->y + clock[1].get<int>()), "click", "3"}),
              0);
    EXPECT_TRUE(eventually([&] { return menus() > windows_before; }, kAppears, kLookAgain));
    ASSERT_TRUE(eventually([&] { return !selected().empty(); }));
    EXPECT_TRUE(selection_is_clock());
    const auto first = selected();
    EXPECT_TRUE(eventually([&] { return selected() != first && selection_is_clock(); }, kAppears,
                           std::chrono::milliseconds(100)));
    ASSERT_TRUE(type_keys(*window, {"Escape"}));
}

TEST_F(SecondRun, AlwaysOnTopHoldsAcrossTheWidgetViewUntilUnpinned) {
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(becomes_above(false));

    driver().click(driver().find("#pin-btn"));
    EXPECT_TRUE(becomes_above(true));
    driver().click(driver().find("#widget-btn"));
    ASSERT_TRUE(eventually([] { return shown_at_width(300); }, kAppears, kLookAgain));
    EXPECT_TRUE(becomes_above(true));
    // Leaving the widget view hides and shows the window again.
    driver().click(driver().find("#restore-btn"));
    ASSERT_TRUE(eventually([] { return shown_at_width(460); }, kAppears, kLookAgain));
    EXPECT_TRUE(becomes_above(true));
    EXPECT_EQ(driver().execute("return document.getElementById('pin-btn').getAttribute('aria-pressed');"), "true");

    driver().click(driver().find("#pin-btn"));
    EXPECT_TRUE(becomes_above(false));
}

}  // namespace
}  // namespace calmora::test
