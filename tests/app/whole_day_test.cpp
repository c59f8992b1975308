// A whole day with the real program, nothing stood in for: one-minute
// sessions kept busy by real pointer input run into overtime, the break
// window is postponed, dismissed and finally turned into a break by stepping
// away, the person comes back, and Ctrl+Q ends the day. The phase log, the
// log lines, the windows and the main page's totals must all tell the same
// story, in seconds of the wall clock the test itself reads.

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "app/phase_rows.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

constexpr const char* kMainTitle = "Calmora";
constexpr const char* kBreakTitle = "Calmora — break";
constexpr const char* kPhaseLogged = "logged phase '";
constexpr const char* kOvertimeOpens = "overtime — opening break window";
constexpr const char* kWindowCreated = "break window created";
// A session is sixty ticks; the deadline leaves room for a loaded machine.
constexpr auto kSessionRunsOut = std::chrono::seconds(100);
// Five idle seconds make a break; a returning person is seen on the next tick.
constexpr auto kPhaseTurns = std::chrono::seconds(20);
// Long enough for several ticks, each of which would reopen a window that
// nothing holds back.
constexpr auto kHeldBack = std::chrono::seconds(4);


// The totals' duration format: 59s, then whole minutes, then 1h 0m.
std::string duration_text(int64_t secs) {
    if (secs >= 3600) return std::to_string(secs / 3600) + "h " + std::to_string(secs % 3600 / 60) + "m";
    if (secs >= 60) return std::to_string(secs / 60) + "m";
    return std::to_string(secs) + "s";
}

// The size of the X screen, for where a centred window belongs.
std::pair<int, int> screen_size() {
    std::istringstream in(output_of({"xdotool", "getdisplaygeometry"}).value_or(""));
    int width = 0, height = 0;
    in >> width >> height;
    return {width, height};
}

// Someone at the computer: moves the pointer every second, well within the
// idle threshold, until they step away.
class Person {
public:
    void sit_down() {
        worker_ = std::jthread([](std::stop_token stop) {
            for (int i = 0; !stop.stop_requested(); ++i) {
                move_pointer(1200 + 10 * (i % 2), 980);
                for (int wait = 0; wait < 10 && !stop.stop_requested(); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    }
    // Returns after the last input.
    void step_away() {
        worker_.request_stop();
        if (worker_.joinable()) worker_.join();
    }

private:
    std::jthread worker_;
};

class WholeDay : public PageTest {
protected:
    void SetUp() override {
        // The shortest session and idle threshold the pages pass on; no
        // first-run login entry and no update check, which are not the day's.
        store_settings(R"({ "activeMin": 1, "idleSecs": 5, "telemetryEnabled": false,
                            "autostartInitialized": true, "autostartMarkerSynced": true })");
        // At work from the start: a desktop left alone through a slow start-up
        // would begin the day with a break.
        person_.sit_down();
        launched_ = wall_seconds();
        PageTest::SetUp();
    }
    void TearDown() override {
        person_.step_away();
        PageTest::TearDown();
    }

    // The program's log lines; the driver passes its standard error on.
    std::vector<std::string> log() const { return log_messages(read_file(driver_log())); }
    size_t count_logged(std::string_view prefix) const {
        return std::ranges::count_if(log(), [&](const std::string& line) { return line.starts_with(prefix); });
    }
    // Waits for the `count`-th line that starts with `prefix`; the second at
    // which the test saw it, or 0 when it did not come in time.
    int64_t seen_logged(std::string_view prefix, size_t count, std::chrono::milliseconds timeout) const {
        int64_t seen = 0;
        eventually([&] { return count_logged(prefix) >= count && (seen = wall_seconds()) > 0; }, timeout,
                   std::chrono::milliseconds(50));
        return seen;
    }
    // The line the ticker writes when `phase` has ended, `count`-th time.
    int64_t seen_phase_end(const std::string& phase, size_t count, std::chrono::milliseconds timeout) const {
        return seen_logged(kPhaseLogged + phase + "' (", count, timeout);
    }

    bool actions_shown() { return driver().execute("return !document.getElementById('alert-actions').hidden;"); }

    // Puts the driver on the break page once its window is there.
    bool on_break_page() {
        return eventually(
            [&] {
                for (const auto& handle : driver().window_handles()) {
                    if (handle == main_page_) continue;
                    driver().switch_to_window(handle);
                    if (driver().execute("return document.title;") == kBreakTitle) return true;
                }
                return false;
            },
            kAppears, std::chrono::milliseconds(200));
    }
    void back_to_main_page() { driver().switch_to_window(main_page_); }

    // Presses a button of the break page, which answers by closing its window.
    void press_and_see_it_close(const std::string& button) {
        ASSERT_TRUE(eventually([&] { return actions_shown(); }, kAppears, std::chrono::milliseconds(100)));
        try {
            driver().click(driver().find(button));
        } catch (const WebDriverError& error) {
            // The window may be gone before the driver has answered.
            EXPECT_EQ(error.error(), "no such window") << error.what();
        }
        EXPECT_TRUE(wait_until_hidden(kBreakTitle));
        back_to_main_page();
    }

    // The break window: centred, borderless, above everything, of a size the
    // user cannot change.
    void expect_break_window(const DesktopWindow& window) {
        EXPECT_EQ(window.title, kBreakTitle);
        EXPECT_EQ(window.width, 840);
        EXPECT_EQ(window.height, 680);
        const auto [screen_width, screen_height] = screen_size();
        EXPECT_NEAR(window.x, (screen_width - 840) / 2, 1);
        EXPECT_NEAR(window.y, (screen_height - 680) / 2, 1);
        EXPECT_THAT(window_property(window, "_NET_FRAME_EXTENTS"), HasSubstr("= 0, 0, 0, 0"));
        EXPECT_THAT(window_property(window, "_NET_WM_STATE"), HasSubstr("_NET_WM_STATE_ABOVE"));
        EXPECT_THAT(window_property(window, "_NET_WM_ALLOWED_ACTIONS"), Not(HasSubstr("_NET_WM_ACTION_RESIZE")));
    }

    // Nothing reopens the window while the reminder is held back, though
    // overtime goes on counting on the main page.
    void expect_no_reminder_for_a_while(size_t openings) {
        const auto clock = text_of("time");
        std::this_thread::sleep_for(kHeldBack);
        EXPECT_EQ(count_logged(kOvertimeOpens), openings);
        EXPECT_FALSE(shown_window(kBreakTitle));
        EXPECT_EQ(text_of("phase"), "Overtime");
        EXPECT_NE(text_of("time"), clock);
    }

    // The finished rows once the writer has stored `count` of them.
    std::vector<PhaseRow> rows(size_t count) {
        std::vector<PhaseRow> found;
        eventually([&] { return (found = phase_rows(database())).size() >= count; }, kAppears,
                   std::chrono::milliseconds(100));
        return found;
    }

    // Today's totals as the main page shows them: the finished rows and the
    // phase `running` since the last of them ended, up to the second the
    // page is read.
    void expect_totals(const std::vector<PhaseRow>& finished, const std::string& running) {
        ASSERT_FALSE(finished.empty());
        const auto wanted = [&] {
            auto all = finished;
            const int64_t now = wall_seconds();
            all.push_back({running, finished.back().ended, now, now - finished.back().ended});
            const auto sum = [&](const char* phase) {
                return std::accumulate(all.begin(), all.end(), int64_t{0}, [&](int64_t total, const auto& row) {
                    return row.phase == phase ? total + row.duration : total;
                });
            };
            const auto sessions = std::ranges::count(all, std::string("active"), &PhaseRow::phase);
            const auto active = sum("active"), overtime = sum("overtime"), rest = sum("break");
            return std::vector<std::pair<std::string, std::string>>{
                {"stat-sessions", std::to_string(sessions)},     {"stat-active", duration_text(active)},
                {"stat-overtime", duration_text(overtime)},      {"stat-break", duration_text(rest)},
                {"stat-total", duration_text(active + overtime)}, {"widget-total-val", duration_text(active + overtime)},
            };
        };
        const auto shown = [&] {
            std::vector<std::pair<std::string, std::string>> texts;
            for (const auto& [id, text] : wanted()) texts.emplace_back(id, text_of(id));
            return texts;
        };
        // The page reads them at every tick; a second may pass between the
        // page's reading and the test's.
        if (eventually([&] { return shown() == wanted(); }, kAppears, std::chrono::milliseconds(200))) return;
        const auto core = driver().execute_async(R"(
            const done = arguments[arguments.length - 1];
            const midnight = new Date();
            midnight.setHours(0, 0, 0, 0);
            window.calmora.invoke("get_stats", { since: Math.floor(midnight.getTime() / 1000) })
                .then(done, (error) => done({ error: String(error) }));
        )");
        EXPECT_EQ(shown(), wanted()) << "while the program now answers get_stats with " << core.dump();
    }

    int64_t launched_ = 0;
    std::string main_page_;
    Person person_;
};

TEST_F(WholeDay, SessionsOvertimeSnoozeDismissAndBreaksEndUpInTheLogAndTheTotals) {
    ASSERT_TRUE(main_page_loaded());
    const auto handles = driver().window_handles();
    ASSERT_EQ(handles.size(), 1u);
    main_page_ = handles[0];
    // The first phase runs from start-up, before the database is opened.
    const int64_t started_up = seen_logged("logging phases to " + database().string(), 1, kAppears);
    ASSERT_NE(started_up, 0);
    EXPECT_TRUE(wait_for_window(kMainTitle));
    EXPECT_EQ(text_of("phase"), "Active");
    // Nothing is stored yet: the session in progress since start-up is all of today's totals.
    EXPECT_EQ(text_of("stat-sessions"), "1");
    EXPECT_EQ(text_of("stat-overtime"), "0s");
    EXPECT_EQ(text_of("stat-break"), "0s");
    const auto active = text_of("stat-active");
    ASSERT_TRUE(active.ends_with("s")) << active;
    EXPECT_LE(std::stoll(active), wall_seconds() - launched_) << active;

    // The session runs out while the person works on: overtime, and the
    // break window.
    const int64_t overtime1 = seen_phase_end("active", 1, kSessionRunsOut);
    ASSERT_NE(overtime1, 0);
    ASSERT_NE(seen_logged(kWindowCreated, 1, kAppears), 0);
    auto window = wait_for_window(kBreakTitle);
    ASSERT_TRUE(window);
    expect_break_window(*window);
    EXPECT_TRUE(becomes("phase", "Overtime"));
    ASSERT_TRUE(on_break_page());
    EXPECT_TRUE(becomes("alert-phase", "Overtime"));
    EXPECT_EQ(text_of("alert-title"), "Time for a break!");
    EXPECT_EQ(driver().execute("return document.body.dataset.phase;"), "overtime");

    // The break page postpones the reminder and closes its window, as its
    // "+10 min" does, here by the shortest postponement its command takes, a
    // minute: the window stays closed until then and opens again after it.
    ASSERT_TRUE(eventually([&] { return actions_shown(); }, kAppears, std::chrono::milliseconds(100)));
    const int64_t snoozed_from = wall_seconds();
    EXPECT_EQ(driver().execute_async(R"(
        const done = arguments[arguments.length - 1];
        window.calmora.invoke("snooze_overtime", { minutes: 1 }).then(() => done("snoozed"), (e) => done(String(e)));
    )"),
              "snoozed");
    const int64_t snoozed_to = wall_seconds();
    try {
        driver().execute(R"(window.calmora.invoke("plugin:window|close"); return null;)");
    } catch (const WebDriverError& error) {
        EXPECT_EQ(error.error(), "no such window") << error.what();  // gone before the driver answered
    }
    EXPECT_TRUE(wait_until_hidden(kBreakTitle));
    back_to_main_page();
    expect_no_reminder_for_a_while(1);
    const int64_t reopened = seen_logged(kOvertimeOpens, 2, std::chrono::seconds(90));
    ASSERT_NE(reopened, 0);
    EXPECT_GE(reopened, snoozed_from + 60);
    EXPECT_LE(reopened, snoozed_to + 62);
    ASSERT_NE(seen_logged(kWindowCreated, 2, kAppears), 0);
    ASSERT_TRUE(wait_for_window(kBreakTitle));

    // "Not now" holds the reminder back through the rest of this overtime and
    // the break it turns into.
    ASSERT_TRUE(on_break_page());
    press_and_see_it_close("#act-dismiss");
    expect_no_reminder_for_a_while(2);
    person_.step_away();
    const int64_t left1 = wall_seconds();
    const int64_t break1 = seen_phase_end("overtime", 1, kPhaseTurns);
    ASSERT_NE(break1, 0);
    EXPECT_TRUE(becomes("phase", "Break"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(shown_window(kBreakTitle));
    expect_totals(rows(2), "break");

    // The first active second starts a new session; the dismissal ended
    // with the break, so the next overtime brings the window back.
    person_.sit_down();
    const int64_t session2 = seen_phase_end("break", 1, kPhaseTurns);
    ASSERT_NE(session2, 0);
    EXPECT_TRUE(becomes("phase", "Active"));
    const int64_t overtime2 = seen_phase_end("active", 2, kSessionRunsOut);
    ASSERT_NE(overtime2, 0);
    ASSERT_NE(seen_logged(kOvertimeOpens, 3, kAppears), 0);
    ASSERT_NE(seen_logged(kWindowCreated, 3, kAppears), 0);
    window = wait_for_window(kBreakTitle);
    ASSERT_TRUE(window);
    expect_break_window(*window);
    ASSERT_TRUE(on_break_page());
    EXPECT_TRUE(becomes("alert-phase", "Overtime"));
    EXPECT_TRUE(eventually([&] { return actions_shown(); }, kAppears, std::chrono::milliseconds(100)));

    // Stepping away turns the overtime into a break in the same window.
    person_.step_away();
    const int64_t left2 = wall_seconds();
    const int64_t break2 = seen_phase_end("overtime", 2, kPhaseTurns);
    ASSERT_NE(break2, 0);
    // The clock is read with the phase that first says "Break": read apart,
    // it would have gone on by however long the driver took in between.
    std::string break_clock;
    EXPECT_TRUE(eventually(
        [&] {
            const auto seen = driver().execute(
                "return [document.getElementById('alert-phase').textContent,"
                " document.getElementById('alert-elapsed').textContent];");
            if (seen[0] != "Break") return false;
            break_clock = seen[1].get<std::string>();
            return true;
        },
        kAppears, std::chrono::milliseconds(100)));
    EXPECT_EQ(text_of("alert-title"), "On a break");
    EXPECT_EQ(text_of("alert-text"), "You've been focused for a while. It's a good time to unplug for a bit.");
    EXPECT_FALSE(actions_shown());
    EXPECT_EQ(driver().execute("return document.body.dataset.phase;"), "break");
    // The clock now counts the break, from its first second.
    EXPECT_THAT(break_clock, MatchesRegex("00:0[1-9]"));
    EXPECT_TRUE(eventually([&] { return text_of("alert-elapsed") != break_clock; }, kAppears,
                           std::chrono::milliseconds(100)));
    EXPECT_TRUE(shown_window(kBreakTitle));

    // Coming back closes the window and refreshes the main page's totals.
    person_.sit_down();
    const int64_t session3 = seen_phase_end("break", 2, kPhaseTurns);
    ASSERT_NE(session3, 0);
    EXPECT_TRUE(wait_until_hidden(kBreakTitle));
    back_to_main_page();
    EXPECT_TRUE(becomes("phase", "Active"));
    const auto finished = rows(6);
    expect_totals(finished, "active");

    // Ctrl+Q ends the day; the session in progress is written on the way out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto main_window = shown_window(kMainTitle);
    ASSERT_TRUE(main_window);
    const int64_t asked = wall_seconds();
    ASSERT_TRUE(type_keys(*main_window, {"ctrl+q"}));
    const int64_t flushed = seen_logged("flushed final phase 'active' (", 1, kAppears);
    ASSERT_NE(flushed, 0);
    EXPECT_TRUE(wait_until_hidden(kMainTitle));

    const auto all = phase_rows(database());
    ASSERT_EQ(all.size(), 7u);
    const std::vector<std::string> names{"active", "overtime", "break", "active", "overtime", "break", "active"};
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(all[i].phase, names[i]);
        EXPECT_EQ(all[i].duration, all[i].ended - all[i].started);
        if (i > 0) {
            EXPECT_EQ(all[i].started, all[i - 1].ended);
        }
    }
    // Each phase ended at the second the test saw its line, or the one
    // before; an overtime the person walked away from, at the last input
    // (within a second of the moves' pace and one of whole-second readings).
    const int64_t ends[] = {overtime1, left1, session2, overtime2, left2, session3, flushed};
    const bool at_last_input[] = {false, true, false, false, true, false, false};
    const auto early = [&](size_t i) { return at_last_input[i] ? 2 : 1; };
    const auto late = [&](size_t i) { return at_last_input[i] ? 1 : 0; };
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_LE(all[i].ended, ends[i] + late(i));
        EXPECT_GE(all[i].ended, ends[i] - early(i));
        if (i > 0) {
            EXPECT_NEAR(all[i].duration, ends[i] - ends[i - 1],
                        std::max(early(i) + late(i - 1), late(i) + early(i - 1)));
        }
    }
    EXPECT_GE(all[0].started, launched_);
    EXPECT_LE(all[0].started, started_up);
    EXPECT_GE(all[0].duration, 60);
    // A whole session in ticks, counted from the tick that saw the person back.
    EXPECT_GE(all[3].duration, 60);
    EXPECT_LE(all[3].duration, 62);
    EXPECT_GE(all[6].ended, asked);

    const auto d = [&](size_t i) { return std::to_string(all[i].duration) + "s)"; };
    std::vector<std::string> story;
    for (const auto& line : log()) {
        if (line.starts_with(kPhaseLogged) || line.starts_with("overtime — ") || line.starts_with("break ") ||
            line.starts_with("flushed final phase")) {
            story.push_back(line);
        }
    }
    EXPECT_THAT(story, ElementsAre("logged phase 'active' (" + d(0), kOvertimeOpens, kWindowCreated, kOvertimeOpens,
                                   kWindowCreated, "logged phase 'overtime' (" + d(1),
                                   "logged phase 'break' (" + d(2), "logged phase 'active' (" + d(3), kOvertimeOpens,
                                   kWindowCreated, "logged phase 'overtime' (" + d(4),
                                   "logged phase 'break' (" + d(5), "flushed final phase 'active' (" + d(6) + " on exit"));
}

}  // namespace
}  // namespace calmora::test
