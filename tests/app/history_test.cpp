// The history in the real program, on a generated half year of the phase
// log: opened from the main page in its window grown for it and left again,
// today's bar against the main page's totals less the session in progress,
// a day opened with the keyboard, the other periods, and the deletion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "app/phase_rows.h"
#include "app/sample_log.h"
#include "db/phase_log.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;
using testing::AnyOf;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

class HistoryView : public PageTest {
protected:
    HistoryView() {
        created_ = wall_seconds();
        std::filesystem::create_directories(desktop_.data_dir());
        EXPECT_TRUE(write_half_year(database()));
        store_settings(R"({ "autostartInitialized": true, "autostartMarkerSynced": true })");
    }
    // Opens the history from the title bar: its chart is drawn.
    bool open_history() {
        driver().click(driver().find("#history-btn"));
        return eventually([&] { return bars() == 7 && text_of("fig-total") != "–"; });
    }
    std::optional<DesktopWindow> main_window() { return shown_window("Calmora"); }
    int bars() { return driver().execute("return document.querySelectorAll('.bar').length;").get<int>(); }
    nlohmann::json ask(const std::string& call, const std::string& args) {
        return driver().execute_async(
            "const done = arguments[arguments.length - 1];"
            "const midnight = new Date(); midnight.setHours(0, 0, 0, 0);"
            "const next = new Date(midnight); next.setDate(next.getDate() + 1);"
            "const since = midnight.getTime() / 1000, until = next.getTime() / 1000;"
            "window.calmora.invoke(" +
            call + ", " + args + ").then(done, (e) => done({ error: String(e) }));");
    }
    int64_t created_ = 0;  // before the program starts
    void press(const std::string& key) {
        driver().execute(
            "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0],"
            " bubbles: true }));",
            nlohmann::json::array({key}));
    }
};

TEST_F(HistoryView, TheWindowGrowsForItAndGetsItsSizeBackOnEscape) {
    ASSERT_TRUE(main_page_loaded());
    // The page may be ready before the window manager has shown its window.
    const auto before = wait_for_window("Calmora");
    ASSERT_TRUE(before);
    ASSERT_TRUE(open_history());
    EXPECT_TRUE(eventually([&] {
        const auto grown = main_window();
        return grown && grown->width >= 760 && grown->height >= 680;
    }));
    EXPECT_EQ(driver().execute("return document.getElementById('ring-progress').getClientRects().length;"), 0);

    press("Escape");
    EXPECT_TRUE(eventually([&] {
        const auto now = main_window();
        return now && now->width == before->width && now->height == before->height;
    }));
    EXPECT_EQ(driver().execute("return document.getElementById('chart').getClientRects().length;"), 0);
    EXPECT_EQ(driver().execute("return document.activeElement.id;"), "history-btn");
}

TEST_F(HistoryView, TodaysBarAgreesWithTheMainPageAndADayOpensFromTheKeyboard) {
    ASSERT_TRUE(main_page_loaded());
    const auto main_totals = ask("'get_stats'", "{ since }");
    ASSERT_FALSE(main_totals.contains("error")) << main_totals;
    EXPECT_GT(main_totals["activeSecs"].get<int64_t>(), 0);
    ASSERT_TRUE(open_history());

    const auto todays_bar = ask("'get_history_totals'", "{ bounds: [since, until] }");
    ASSERT_TRUE(todays_bar.is_array()) << todays_bar;
    // The bar holds the log's rows; the main page's totals hold them and the
    // session in progress since the program started.
    const auto& bar = todays_bar[0];
    EXPECT_EQ(bar["overtimeSecs"], main_totals["overtimeSecs"]);
    EXPECT_EQ(bar["breakSecs"], main_totals["breakSecs"]);
    EXPECT_EQ(bar["activeSessions"].get<int64_t>() + 1, main_totals["activeSessions"].get<int64_t>());
    const int64_t running = main_totals["activeSecs"].get<int64_t>() - bar["activeSecs"].get<int64_t>();
    EXPECT_GE(running, 0);
    EXPECT_LE(running, wall_seconds() - created_);

    // The bar in the Tab order is today's: Enter opens today.
    driver().execute("document.querySelector('.bar[tabindex=\"0\"]').focus();");
    press("Enter");
    ASSERT_TRUE(eventually([&] { return driver().execute("return !document.getElementById('day').hidden;") == true; }));
    const auto summary = text_of("day-summary");
    for (const char* line : {"Screen time1h 30m", "Sessions2", "Breaks2 · 20m", "Longest stretch without a break50m",
                             "Break windownot shown"}) {
        EXPECT_NE(summary.find(line), std::string::npos) << line << " in " << summary;
    }

    driver().click(driver().find("#kind-month"));
    EXPECT_TRUE(eventually([&] { return bars() >= 28; }));
    driver().click(driver().find("#kind-halfYear"));
    EXPECT_TRUE(eventually([&] { return bars() == 26; }));
    EXPECT_NE(text_of("fig-total"), "0s");
    // The half year before: whether the log reaches into it depends on the
    // weekday (it keeps 180 days, the half years run Monday to Sunday).
    const auto this_half_year = text_of("period-label");
    driver().click(driver().find("#prev-btn"));
    EXPECT_TRUE(eventually([&] { return text_of("period-label") != this_half_year && bars() == 26; }));
}

// What the history says of a generated half year, as a person reads it:
// the week's change against the same days of the week before (the weeks
// are alike, so none), the breaks among the figures, bars as tall as the
// screen time with the breaks in their labels, the weekday under a month's
// day, which week was the busiest, a day's strip drawn in its phases the
// first time it shows, and a day whose last session ran past midnight
// ending at 24:00.
TEST_F(HistoryView, OnAGeneratedHalfYearItReadsTrue) {
    const int64_t night_day = local_midnight(15);
    {
        auto log = PhaseLog::open(database().string());
        ASSERT_TRUE(log && log->log_phase("active", local_midnight(14) - 600, local_midnight(14) + 1200));
    }
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(open_history());
    EXPECT_THAT(text_of("fig-change"), AnyOf("+0%", "−0%"));
    EXPECT_EQ(text_of("fig-breaks").find("–"), std::string::npos);
    const std::string today_label = driver().execute(
        "return document.querySelector('.bar[tabindex=\"0\"]')"
        ".getAttribute('aria-label');");
    EXPECT_THAT(today_label, HasSubstr(": screen time 1h 30m; "));
    EXPECT_THAT(today_label, HasSubstr(", break 20m, "));
    EXPECT_EQ(driver().execute("return document.querySelectorAll('.bar .break').length;"), 0);

    // The strip the first time a day shows: breaks where they were, in their colour.
    driver().execute("document.querySelector('.bar[tabindex=\"0\"]').dispatchEvent(new MouseEvent('click'));");
    ASSERT_TRUE(eventually([&] { return driver().execute("return !document.getElementById('day').hidden;") == true; }));
    const auto strip = driver().execute(
        "const canvas = document.querySelector('#day-strip canvas');"
        "const at = (hours) => Array.from(canvas.getContext('2d').getImageData("
        "  Math.floor(canvas.width * hours / 24), 0, 1, 1).data).join();"
        "return [canvas.width, at(9.5), at(10.75)];");
    EXPECT_GT(strip[0].get<int>(), 100);
    EXPECT_NE(strip[1], strip[2]) << "a session and a break drawn alike";

    driver().click(driver().find("#kind-month"));
    ASSERT_TRUE(eventually([&] { return bars() >= 28; }));
    EXPECT_THAT(driver().execute("return document.querySelector('.bar-label').textContent;").get<std::string>(),
                MatchesRegex("[A-Z][a-z]+ 1"));
    driver().click(driver().find("#kind-halfYear"));
    ASSERT_TRUE(eventually([&] { return bars() == 26; }));
    EXPECT_THAT(driver().execute("return document.getElementById('fig-change-label').textContent;").get<std::string>(),
                StartsWith("Busiest: week of "));

    // The week holding the day whose last session ran past its midnight:
    // weeks run from Monday.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const int since_monday = (today.tm_wday + 6) % 7;
    driver().click(driver().find("#kind-week"));
    ASSERT_TRUE(eventually([&] { return bars() == 7; }));
    for (int week = 0; week < (15 - since_monday - 1) / 7 + 1; ++week) {
        const auto label = text_of("period-label");
        driver().click(driver().find("#prev-btn"));
        ASSERT_TRUE(eventually([&] { return text_of("period-label") != label; }));
    }
    driver().execute(
        "const day = new Date(arguments[0] * 1000);"
        "document.querySelectorAll('.bar')[(day.getDay() + 6) % 7].dispatchEvent(new MouseEvent('click'));",
        nlohmann::json::array({night_day}));
    EXPECT_TRUE(eventually([&] {
        return text_of("day-summary").find("First start – last end09:00 – 24:00") != std::string::npos;
    })) << text_of("day-summary");
}

TEST_F(HistoryView, DeletingAsksAndLeavesAnEmptyChart) {
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(open_history());
    EXPECT_NE(text_of("fig-total"), "0s");

    driver().click(driver().find("#delete-btn"));
    ASSERT_TRUE(eventually(
        [&] { return driver().execute("return !document.getElementById('delete-overlay').hidden;") == true; }));
    driver().click(driver().find("#delete-confirm"));
    EXPECT_TRUE(becomes("fig-total", "0s"));
    EXPECT_TRUE(becomes("foot-status", "History deleted"));
    EXPECT_EQ(output_of({CALMORA_EXECUTABLE, "--export-csv"}), "phase,started,ended,duration_secs\n");
}

// Logout while the person chooses where to save: the core ends at once and
// writes the phase in progress, though the dialog is still open.
TEST_F(HistoryView, AskedToEndWhileTheSaveDialogIsOpenTheProgramEnds) {
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(open_history());
    driver().click(driver().find("#export-btn"));
    ASSERT_TRUE(wait_for_window("Export history"));
    const pid_t core = core_pid();
    ASSERT_GT(core, 0);
    const auto asked = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(::kill(core, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return program_gone(); }, 10s, kLookAgain));
    forget_session();
    const auto rows = phase_rows(database());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().phase, "active");
    EXPECT_GE(rows.back().ended, asked);
}

}  // namespace
}  // namespace calmora::test
