#include "engine/ticker.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/data_folder.h"
#include "db/history.h"
#include "db/stats.h"
#include "engine/engine_commands.h"
#include "engine/phase_flush.h"
#include "engine/phase_writer.h"
#include "app/phase_rows.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using nlohmann::json;

struct RecordingWindows : TickerWindows {
    int alerts = 0;
    int unsupported = 0;
    bool alert_open = false;
    bool alert_opens = true;  // false: no window process can start
    std::vector<std::string> ticks;
    std::function<void()> on_tick;
    // What the core hears once the window is on screen.
    std::function<void()> on_shown;
    void show_alert() override {
        ++alerts;
        if (!alert_opens) return;
        alert_open = true;
        if (on_shown) on_shown();
    }
    void show_unsupported() override { ++unsupported; }
    bool window_exists(std::string_view label) override { return label == "alert" && alert_open; }
    void emit_tick(const std::string& json, LogicalPhase) override {
        ticks.push_back(json);
        if (on_tick) on_tick();
    }
    int heads_ups = 0;
    std::vector<uint64_t> eye_breaks;
    std::vector<TrayStatus> statuses;
    void heads_up() override { ++heads_ups; }
    void eye_break(uint64_t secs) override { eye_breaks.push_back(secs); }
    void show_status(const TrayStatus& status) override { statuses.push_back(status); }
};

class TickerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingWindows windows;
    std::shared_ptr<SharedTimer> timer = std::make_shared<SharedTimer>();
    std::shared_ptr<PhaseQueue> phases = std::make_shared<PhaseQueue>();
    int64_t now = 1'000'000;
    BootClocks boot{5'000'000'000'000, 4'000'000'000'000};
    std::shared_ptr<BreakHold> hold = std::make_shared<BreakHold>();
    std::optional<PhaseTicker> ticker;
    std::optional<PhaseWriter> writer;

    void SetUp() override {
        timer->state.idle_threshold = 10;
        timer->state.remaining = 3;
        phases->current = {LogicalPhase::Active, now, std::nullopt};
        windows.on_shown = [this] { break_window_shown(*timer, now); };
    }
    void start(bool with_db = true) {
        if (with_db) writer.emplace(phases, std::move(*open_phase_log(dir.path() / "calmora.db", now)));
        ticker.emplace(windows, timer, phases, [this] { return now; }, [this] { return boot; }, hold);
    }
    // One second passes, then the tick runs with this idle reading.
    void tick(uint64_t reading) {
        ++now;
        boot.boottime_ns += kSecondNs;
        boot.monotonic_ns += kSecondNs;
        ticker->tick(reading);
    }
    // The person goes away: one more idle second at each tick, up to `secs`.
    void away(uint64_t secs) {
        for (uint64_t idle = 1; idle <= secs; ++idle) tick(idle);
    }
    // The computer sleeps: the wall and boot-time clocks go on, the monotonic one stops.
    void sleep(int64_t secs) {
        now += secs;
        boot.boottime_ns += secs * kSecondNs;
    }
    static constexpr int64_t kSecondNs = 1'000'000'000;
    // Once the writer has stored every event: each as "event at[ minutes]",
    // the time counted from `origin`.
    std::vector<std::string> stored_events(int64_t origin) {
        EXPECT_TRUE(test::eventually([&] {
            std::lock_guard lock(phases->mutex);
            return phases->events.empty() && !phases->writing_event;
        }));
        auto log = PhaseLog::open(dir.file("calmora.db"));
        EXPECT_TRUE(log);
        if (!log) return {};
        const auto stored = events_between(*log, 0, now + 1);
        EXPECT_TRUE(stored);
        std::vector<std::string> events;
        for (const auto& e : stored.value_or(std::vector<BreakWindowEvent>{})) {
            events.push_back(e.event + " " + std::to_string(e.at - origin) +
                             (e.minutes ? " " + std::to_string(*e.minutes) : ""));
        }
        return events;
    }
    // Once the writer has written every finished phase.
    Stats totals() {
        EXPECT_TRUE(test::eventually([&] {
            std::lock_guard lock(phases->mutex);
            return phases->unwritten.empty() && !phases->writing;
        }));
        StatsConnection stats;
        stats.db = std::move(*PhaseLog::open(dir.file("calmora.db")));
        return *get_stats(stats, 0);
    }
};

// Each stored row as "phase start+length", the start counted from `origin`.
std::vector<std::string> stored_rows(const std::filesystem::path& db, int64_t origin) {
    std::vector<std::string> rows;
    for (const auto& row : test::phase_rows(db)) {
        rows.push_back(row.phase + " " + std::to_string(row.started - origin) + "+" + std::to_string(row.duration));
    }
    return rows;
}

TEST_F(TickerTest, GoingAwayOpensTheWindowAndLogsTheActiveRow) {
    timer->state.remaining = 100;
    start();
    testing::internal::CaptureStderr();
    tick(0);
    tick(0);
    away(10);  // the first change writes the session since start-up, up to the last input
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(windows.alerts, 1);
    EXPECT_NE(err.find("[calmora] logged phase 'active' (2s)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[calmora] break started — opening break window\n"), std::string::npos) << err;
    EXPECT_EQ(json::parse(windows.ticks.back())["breakElapsed"], 10);
    tick(11);
    tick(0);  // back
    EXPECT_EQ(windows.alerts, 1);
    const auto t = totals();
    EXPECT_EQ(t.active_secs, 2);
    EXPECT_EQ(t.active_sessions, 1);
    EXPECT_EQ(t.break_secs, 12);
    ASSERT_EQ(windows.ticks.size(), 14u);
    EXPECT_EQ(windows.ticks.back(),
              R"({"phase":"active","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":10,"activeSecs":2700,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})");
}

// Ten minutes away with a three-minute threshold: the break is recognised
// three minutes in, but the session's row ends at the last input and the
// break's holds all ten minutes, as do the break's counter and today's totals.
TEST_F(TickerTest, ATenMinuteAbsenceIsATenMinuteBreak) {
    timer->state.idle_threshold = 180;
    timer->state.active_secs = timer->state.remaining = 3000;
    const int64_t origin = now;
    start();
    for (int i = 0; i < 5; ++i) tick(0);
    away(600);
    EXPECT_EQ(json::parse(windows.ticks.back())["breakElapsed"], 600);
    tick(0);  // back
    const auto t = totals();
    EXPECT_EQ(t.active_secs, 5);
    EXPECT_EQ(t.break_secs, 601);  // up to the second the person is seen back
    EXPECT_EQ(stored_rows(dir.path() / "calmora.db", origin), (std::vector<std::string>{"active 0+5", "break 5+601"}));
}

// A page fetches today's totals as soon as it sees a new phase: by then the
// finished phase must be in the database.
TEST_F(TickerTest, TheTickShowingANewPhaseComesAfterItsRowIsStored) {
    timer->state.remaining = 100;
    start();
    std::vector<int64_t> stored_active;
    windows.on_tick = [&] {
        auto db = PhaseLog::open(dir.file("calmora.db"));
        stored_active.push_back(db->totals_since(0)->active_secs);
    };
    tick(0);
    tick(0);
    away(9);
    EXPECT_EQ(stored_active, std::vector<int64_t>(11, 0));
    tick(10);  // away: the session's row comes first, then the tick
    EXPECT_EQ(stored_active.back(), 2);
    tick(0);  // back
    EXPECT_EQ(stored_active.back(), 2);
}

TEST_F(TickerTest, OvertimeReminderFollowsWindowSnoozeAndDismiss) {
    start();
    tick(0);
    tick(0);
    tick(0);  // remaining ran out: overtime
    EXPECT_EQ(windows.alerts, 1);
    tick(0);  // window still open: nothing
    EXPECT_EQ(windows.alerts, 1);

    windows.alert_open = false;  // closed without snooze: back on the next tick
    tick(0);
    EXPECT_EQ(windows.alerts, 2);

    windows.alert_open = false;
    timer->state.snooze_until = now + 3;
    tick(0);
    tick(0);
    EXPECT_EQ(windows.alerts, 2);
    tick(0);  // now == snooze end: the snooze has passed
    EXPECT_EQ(windows.alerts, 3);
    EXPECT_FALSE(timer->state.snooze_until.has_value());

    windows.alert_open = false;
    timer->state.dismissed = true;
    tick(0);
    away(10);  // overtime -> break opens nothing
    EXPECT_EQ(windows.alerts, 3);
    tick(0);  // back from the break clears the dismissal
    const auto t = totals();
    EXPECT_EQ(t.active_secs, 3);
    EXPECT_EQ(t.overtime_secs, 6);  // up to the last input
    EXPECT_EQ(t.break_secs, 11);
}

// Full screen or Do Not Disturb hold the break window back while the timer
// runs on: the reminder comes on the first tick after the hold, a break
// begun while held opens nothing, and with the setting off nothing holds.
TEST_F(TickerTest, AHoldKeepsTheBreakWindowBackUntilItEnds) {
    start();
    testing::internal::CaptureStderr();
    hold->set(HoldSource::FullScreen, true);
    for (int i = 0; i < 5; ++i) tick(0);  // overtime from the third tick
    EXPECT_EQ(windows.alerts, 0);
    EXPECT_EQ(timer->state.overtime, 2);
    hold->set(HoldSource::FullScreen, false);
    tick(0);
    EXPECT_EQ(windows.alerts, 1);

    windows.alert_open = false;
    tick(50);  // a break
    tick(0);   // back: a new session
    hold->set(HoldSource::GnomeDoNotDisturb, true);
    tick(50);  // away while held: the break counts, its window waits
    EXPECT_EQ(windows.alerts, 1);
    EXPECT_TRUE(timer->state.on_break);

    tick(0);
    set_hold_breaks(*timer, false);
    tick(50);  // away again, held by nothing now
    EXPECT_EQ(windows.alerts, 2);
    const auto err = testing::internal::GetCapturedStderr();
    const auto count = [&](const std::string& line) {
        size_t n = 0;
        for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("] overtime — the break window waits: a full-screen window\n"), 1u) << err;
    EXPECT_EQ(count("] hold: a full-screen window — the break window waits while it lasts\n"), 1u) << err;
    EXPECT_EQ(count("] hold: a full-screen window has ended\n"), 1u) << err;
    EXPECT_EQ(count("] break started — the break window waits: Do Not Disturb\n"), 1u) << err;
}

// A pause holds the break window whatever the hold setting says; when it
// runs out in overtime the reminder comes on the next tick.
TEST_F(TickerTest, APauseHoldsTheBreakWindowUntilItsEnd) {
    start();
    set_hold_breaks(*timer, false);
    testing::internal::CaptureStderr();
    pause_reminders(*timer, running_pause(now + 6, {now, boot.boottime_ns}));
    for (int i = 0; i < 5; ++i) tick(0);  // overtime from the third tick, paused
    EXPECT_EQ(windows.alerts, 0);
    EXPECT_EQ(json::parse(windows.ticks.back())["pausedUntil"], now + 1);
    tick(0);  // the pause's end
    EXPECT_EQ(windows.alerts, 1);
    EXPECT_FALSE(timer->state.pause);
    EXPECT_TRUE(json::parse(windows.ticks.back())["pausedUntil"].is_null());
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("] overtime — the break window waits: reminders are paused\n"), std::string::npos) << err;
    EXPECT_NE(err.find("] pause: the pause has ended — reminders are back\n"), std::string::npos) << err;
}

// An eye break is a notification and an event, never a window; one taken
// by looking away is kept too, and a pause holds them.
TEST_F(TickerTest, EyeBreaksAreANotificationAndAnEventAndNoWindow) {
    timer->state.idle_threshold = 300;
    timer->state.remaining = timer->state.active_secs = 2000;
    set_eye_breaks(*timer, {true, 1, 10});
    start();
    const int64_t origin = now;
    for (int i = 0; i < 60; ++i) tick(0);  // a minute of screen time
    EXPECT_EQ(windows.eye_breaks, std::vector<uint64_t>{10});
    for (int i = 0; i < 20; ++i) tick(0);
    away(10);  // looked away as long as an eye break
    pause_reminders(*timer, running_pause(now + 100, {now, boot.boottime_ns}));
    for (int i = 0; i < 70; ++i) tick(0);  // due again, held by the pause
    EXPECT_EQ(windows.eye_breaks.size(), 1u);
    EXPECT_EQ(windows.alerts, 0);
    EXPECT_EQ(stored_events(origin), (std::vector<std::string>{"eye_break 60", "eye_break_idle 90"}));
}

// A pause of six seconds, the wall clock set after the first tick (or the
// computer asleep): the pause ends after its six seconds on the boot-time
// clock, which a suspend counts, and each tick says its end on the wall
// clock of the moment.
TEST_F(TickerTest, APausesEndFollowsTheBootTimeClock) {
    constexpr int64_t kDay = 86400;
    const struct {
        const char* name;
        std::function<void()> change;
        int ticks;      // paused ticks after the change
        int64_t moved;  // how far the wall-clock end moved
    } cases[] = {
        {"nothing", [] {}, 4, 0},
        {"the wall clock set back a day", [&] { now -= kDay; }, 4, -kDay},
        {"the wall clock set forward a day", [&] { now += kDay; }, 4, kDay},
        {"asleep three seconds", [&] { sleep(3); }, 1, 0},
    };
    start(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t until = now + 6;
        pause_reminders(*timer, running_pause(until, {now, boot.boottime_ns}));
        tick(0);
        c.change();
        for (int i = 0; i < c.ticks; ++i) {
            tick(0);
            EXPECT_EQ(json::parse(windows.ticks.back())["pausedUntil"], until + c.moved) << i;
        }
        tick(0);
        EXPECT_FALSE(timer->state.pause);
        EXPECT_TRUE(json::parse(windows.ticks.back())["pausedUntil"].is_null());
    }
}

struct HeadsUpCase {
    const char* name;
    bool wanted, paused, held;
    int sent;
};

class HeadsUp : public TickerTest, public ::testing::WithParamInterface<HeadsUpCase> {};

// Once a session, as its last minute begins: not when turned off, paused or held.
TEST_P(HeadsUp, ComesOnceAsTheLastMinuteBegins) {
    const auto& c = GetParam();
    timer->state.remaining = 63;
    set_heads_up(*timer, c.wanted);
    if (c.paused) pause_reminders(*timer, running_pause(now + 3600, {now, boot.boottime_ns}));
    hold->set(HoldSource::FullScreen, c.held);
    start(false);
    testing::internal::CaptureStderr();
    tick(0);
    tick(0);
    EXPECT_EQ(windows.heads_ups, 0);  // 61 s left
    tick(0);
    EXPECT_EQ(windows.heads_ups, c.sent);  // 60 s left
    for (int i = 0; i < 70; ++i) tick(0);  // into overtime
    EXPECT_EQ(windows.heads_ups, c.sent);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("] heads-up: a break is due in a minute\n") != std::string::npos, c.sent == 1) << err;
    tick(50);  // a break, then a new session: one more
    tick(0);
    timer->state.remaining = 61;
    tick(0);
    tick(0);
    EXPECT_EQ(windows.heads_ups, 2 * c.sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadsUp,
                         ::testing::Values(HeadsUpCase{"Wanted", true, false, false, 1},
                                           HeadsUpCase{"TurnedOff", false, false, false, 0},
                                           HeadsUpCase{"Paused", true, true, false, 0},
                                           HeadsUpCase{"Held", true, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tray hears of the time once a minute, and of each phase and pause at once.
TEST_F(TickerTest, TheTrayHearsOfEachMinuteAndPhaseOnce) {
    timer->state.remaining = 150;
    start(false);
    for (int i = 0; i < 150; ++i) tick(0);  // 2:29 left down to overtime
    std::vector<std::string> titles;
    for (const auto& status : windows.statuses) titles.push_back(status.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Focus — 3 min left", "Focus — 2 min left", "Focus — 1 min left",
                                                "Overtime — under 1 min"}));
    EXPECT_EQ(windows.statuses.back().icon_name, "calmora-overtime-symbolic");
    pause_reminders(*timer, running_pause(now + 600, {now, boot.boottime_ns}));
    tick(0);
    EXPECT_EQ(windows.statuses.size(), 5u);
    EXPECT_TRUE(windows.statuses.back().paused.starts_with("Reminders paused until ")) << windows.statuses.back().paused;
    tick(50);
    EXPECT_EQ(windows.statuses.back().title, "Break — under 1 min");
    EXPECT_EQ(windows.statuses.back().icon_name, "calmora-break-symbolic");
}

// What happened to the break window reaches the log: each reminder, what
// its buttons did, and the break that followed.
TEST_F(TickerTest, TheBreakWindowsStoryIsLogged) {
    start();
    const int64_t origin = now;
    tick(0);
    tick(0);
    tick(0);  // overtime: the window reminds
    snooze_overtime(*timer, 10, now);
    windows.alert_open = false;
    while (windows.alerts < 2) tick(0);  // reminds again when the snooze has passed
    dismiss_overtime(*timer, now);
    windows.alert_open = false;
    tick(0);
    tick(50);  // a break, after the reminder
    tick(0);
    tick(50);  // a break with no reminder before it is no break taken
    EXPECT_EQ(stored_events(origin), (std::vector<std::string>{"shown 3", "postponed 3 10", "shown 603",
                                                               "dismissed 603", "break 605"}));
}

// How often `line` was logged in `err`.
size_t count_lines(const std::string& err, const std::string& line) {
    size_t n = 0;
    for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
    return n;
}

// A reminder is shown when its window is on screen, not when it is asked
// for: one that cannot open is asked for again at each tick, said once, and
// neither shown nor followed by a break taken; once it opens it is shown once.
TEST_F(TickerTest, AReminderWhoseWindowCannotOpenIsNotShown) {
    start();
    const int64_t origin = now;
    windows.alert_opens = false;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) tick(0);  // overtime from the third tick
    tick(50);                              // away: a break, with no reminder seen
    tick(0);
    timer->state.remaining = 3;
    for (int i = 0; i < 5; ++i) tick(0);  // a second overtime from the 35th second
    windows.alert_opens = true;
    tick(0);  // it opens at last
    tick(0);
    tick(50);  // a break taken after it
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(windows.alerts, 28 + 4);
    EXPECT_EQ(count_lines(err, "] overtime — opening break window\n"), 2u) << err;
    EXPECT_EQ(stored_events(origin), (std::vector<std::string>{"shown 38", "break 40"}));
}

// The window shown again while it is open is the same reminder; a window
// gone and opened again, or a break's own window, is not.
TEST_F(TickerTest, EachReminderIsShownOnceAndTheBreaksOwnWindowIsNoReminder) {
    start();
    const int64_t origin = now;
    tick(0);
    tick(0);
    tick(0);  // overtime: shown
    break_window_shown(*timer, now);  // hidden and shown again by its process
    tick(0);
    windows.alert_open = false;  // its process went: a new reminder
    tick(0);
    tick(0);
    break_window_shown(*timer, now);
    tick(50);  // a break taken
    EXPECT_EQ(windows.alerts, 2);
    tick(0);
    timer->state.remaining = 100;
    windows.alert_open = false;
    tick(0);
    away(10);  // a break from a session: its window opens
    EXPECT_EQ(windows.alerts, 3);
    break_window_shown(*timer, now);
    tick(11);
    EXPECT_EQ(stored_events(origin), (std::vector<std::string>{"shown 3", "shown 5", "break 7"}));
}

// Events the writer has not stored yet are the exit flush's to write.
TEST_F(TickerTest, TheExitFlushWritesTheEventsLeft) {
    start(/*with_db=*/false);
    tick(0);
    tick(0);
    tick(0);
    dismiss_overtime(*timer, now);
    tick(0);
    flush_final_phase(*phases, dir.path() / "calmora.db", now);
    auto log = PhaseLog::open(dir.file("calmora.db"));
    ASSERT_TRUE(log);
    const auto stored = events_between(*log, 0, now + 1);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].event, "shown");
    EXPECT_EQ((*stored)[1].event, "dismissed");
}

TEST_F(TickerTest, WithoutDatabaseChangesAreStillLogged) {
    timer->state.remaining = 100;
    start(/*with_db=*/false);
    testing::internal::CaptureStderr();
    tick(0);
    away(10);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] logged phase 'active' (1s)\n"), std::string::npos) << err;
    EXPECT_EQ(phases->current.phase, LogicalPhase::Break);
    ASSERT_EQ(phases->unwritten.size(), 1u);  // left for the exit flush
    EXPECT_EQ(phases->unwritten.front().phase, LogicalPhase::Active);
}

TEST_F(TickerTest, ExitFlushWritesOnceAndClosesTheCursor) {
    start();
    tick(0);
    tick(0);
    tick(0);  // overtime begins at this second
    const int64_t overtime_start = now;
    now += 5;
    testing::internal::CaptureStderr();
    flush_final_phase(*phases, dir.path() / "calmora.db", now);
    flush_final_phase(*phases, dir.path() / "calmora.db", now + 5);  // a second flush writes nothing
    tick(50);                                          // nor does a late tick
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] flushed final phase 'overtime' (5s) on exit\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("logged phase 'overtime'"), std::string::npos) << err;
    EXPECT_EQ(totals().overtime_secs, now - 1 - overtime_start);
}

constexpr int64_t kNight = 8 * 60 * 60;

enum class AtSleep { Active, OvertimeWithWindow, OvertimeDismissed, Break };

struct LongSleepCase {
    const char* name;
    AtSleep at_sleep;
    std::vector<std::string> rows;  // once the person is back, a second after the wake-up
    int alerts;
};

class LongSleep : public TickerTest, public testing::WithParamInterface<LongSleepCase> {
protected:
    void reach(AtSleep at_sleep) {
        switch (at_sleep) {
            case AtSleep::Active: tick(0); break;
            case AtSleep::OvertimeWithWindow:
            case AtSleep::OvertimeDismissed:
                for (int i = 0; i < 4; ++i) tick(0);  // overtime from the third second
                if (at_sleep == AtSleep::OvertimeDismissed) {
                    windows.alert_open = false;
                    timer->state.dismissed = true;
                }
                break;
            case AtSleep::Break:
                timer->state.remaining = 100;
                tick(0);
                away(11);  // the break window opens as for any break
                break;
        }
    }
};

// The phase in progress ends when the sleep began, the sleep is a break, and
// the person is on a break at wake-up: no window opens for it, one that was
// open stays and shows the break, and the first input starts a session.
TEST_P(LongSleep, IsABreakFromTheMomentItBegan) {
    const auto& c = GetParam();
    const int64_t origin = now;
    start();
    reach(c.at_sleep);
    testing::internal::CaptureStderr();
    sleep(kNight);
    tick(12);  // the wake-up's tick; the idle counter missed the night
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] sleep: asleep 28800s — counted as a break"), std::string::npos) << err;
    const auto awake = json::parse(windows.ticks.back());
    EXPECT_EQ(awake["phase"], "break");
    EXPECT_TRUE(awake["onBreak"]);
    EXPECT_GE(awake["idleSecs"], kNight);
    EXPECT_EQ(windows.alerts, c.alerts);

    tick(0);  // back
    EXPECT_EQ(json::parse(windows.ticks.back())["phase"], "active");
    totals();
    EXPECT_EQ(stored_rows(dir.path() / "calmora.db", origin), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LongSleep,
    testing::Values(
        LongSleepCase{"Active", AtSleep::Active, {"active 0+2", "break 2+28801"}, 0},
        LongSleepCase{"OvertimeWithWindow", AtSleep::OvertimeWithWindow,
                      {"active 0+3", "overtime 3+2", "break 5+28801"}, 1},
        LongSleepCase{"OvertimeDismissed", AtSleep::OvertimeDismissed, {"active 0+3", "overtime 3+2", "break 5+28801"},
                      1},
        LongSleepCase{"Break", AtSleep::Break, {"active 0+1", "break 1+28813"}, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(TickerTest, AShortSleepIsIdleTimeUntilInput) {
    timer->state.remaining = 100;
    start();
    tick(0);
    testing::internal::CaptureStderr();
    sleep(6);
    tick(1);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] sleep: asleep 6s — shorter than the idle threshold (10s), counted as idle time\n"),
              std::string::npos)
        << err;
    auto snap = json::parse(windows.ticks.back());
    EXPECT_EQ(snap["phase"], "active");
    EXPECT_EQ(snap["idleSecs"], 7);
    EXPECT_EQ(snap["remaining"], 98);  // the sleep took nothing off the session
    tick(2);
    EXPECT_EQ(json::parse(windows.ticks.back())["idleSecs"], 8);
    tick(0);  // input: the sleep no longer counts
    EXPECT_EQ(json::parse(windows.ticks.back())["idleSecs"], 0);

    sleep(6);
    tick(5);  // 5 idle seconds and 6 asleep pass the threshold: a break like any other
    EXPECT_EQ(json::parse(windows.ticks.back())["phase"], "break");
    EXPECT_EQ(windows.alerts, 1);
}

TEST_F(TickerTest, AWallClockSetForwardIsNoSleep) {
    timer->state.remaining = 100;
    start();
    tick(0);
    testing::internal::CaptureStderr();
    now += kNight;  // NTP or a person moved the clock; the computer stayed awake
    tick(1);
    tick(2);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("sleep:"), std::string::npos) << err;
    const auto snap = json::parse(windows.ticks.back());
    EXPECT_EQ(snap["phase"], "active");
    EXPECT_EQ(snap["idleSecs"], 2);
    EXPECT_EQ(snap["remaining"], 97);
}

// Across midnight, the night lands in no day's focus time: the session's
// row ends before midnight and today's totals hold no active or overtime.
TEST_F(TickerTest, ASleepAcrossMidnightLeavesTodayWithoutFocus) {
    const int64_t midnight = now + 3600;
    timer->state.remaining = 3000;
    start();
    tick(0);
    sleep(kNight);
    tick(0);  // woken by a key at about seven in the morning, then typing on
    tick(0);
    tick(0);
    totals();
    const auto rows = test::phase_rows(dir.path() / "calmora.db");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0].ended, midnight);
    EXPECT_EQ(rows[1].phase, "break");
    EXPECT_GT(rows[1].ended, midnight);
    const auto today = PhaseLog::open(dir.file("calmora.db"))->totals_since(midnight);
    EXPECT_EQ(today->active_secs + today->overtime_secs, 0);
}

// Before a sleep the phase in progress is on disk; however it ends later,
// it stays one row, with its end moved. Taken back at wake-up while the
// phase goes on, it leaves today's totals to finished phases.
enum class ThenWhat { GoesAway, SleepsLong, ProgramEnds, WakesAndGoesOn };

class WrittenBeforeSleep : public TickerTest, public testing::WithParamInterface<ThenWhat> {};

TEST_P(WrittenBeforeSleep, StaysOneRow) {
    timer->state.remaining = 100;
    const int64_t origin = now;
    start();
    tick(0);
    tick(0);
    testing::internal::CaptureStderr();
    flush_before_sleep(*phases, dir.path() / "calmora.db", now);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] sleep: phase in progress 'active' (2s) written before the sleep\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(stored_rows(dir.path() / "calmora.db", origin), std::vector<std::string>{"active 0+2"});
    switch (GetParam()) {
        case ThenWhat::GoesAway: away(10); break;
        case ThenWhat::SleepsLong:
            sleep(kNight);
            tick(10);  // the sleep began a second after the flush
            break;
        case ThenWhat::ProgramEnds: flush_final_phase(*phases, dir.path() / "calmora.db", now + 1); break;
        case ThenWhat::WakesAndGoesOn:
            take_back_after_sleep(*phases, dir.path() / "calmora.db");
            EXPECT_EQ(stored_rows(dir.path() / "calmora.db", origin), std::vector<std::string>{});
            away(10);
            break;
    }
    totals();
    // Gone away, it ends at the last input; asleep or quit, a second later.
    const bool ended_by_break = GetParam() == ThenWhat::GoesAway || GetParam() == ThenWhat::WakesAndGoesOn;
    EXPECT_EQ(stored_rows(dir.path() / "calmora.db", origin),
              std::vector<std::string>{ended_by_break ? "active 0+2" : "active 0+3"});
}

INSTANTIATE_TEST_SUITE_P(Endings, WrittenBeforeSleep,
                         testing::Values(ThenWhat::GoesAway, ThenWhat::SleepsLong, ThenWhat::ProgramEnds,
                                         ThenWhat::WakesAndGoesOn));

TEST(ExitFlush, SkipsEmptyPhasesAndReportsMissingStorage) {
    test::TempDir dir;
    const struct {
        const char* name;
        int64_t started, now;
        std::expected<std::filesystem::path, std::string> data_dir;
        const char* line;  // empty: nothing logged
    } cases[] = {
        {"same second", 100, 100, dir.path(), ""},
        {"clock went back", 100, 90, dir.path(), ""},
        {"no data dir", 100, 160, std::unexpected("no home"), "exit flush: no app data dir (no home)\n"},
        {"folder missing", 100, 160, dir.path() / "missing", "exit flush: DB open failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseQueue phases;
        phases.current = {LogicalPhase::Active, c.started, std::nullopt};
        testing::internal::CaptureStderr();
        flush_final_phase(phases, phase_log_path(c.data_dir), c.now);
        const auto err = testing::internal::GetCapturedStderr();
        if (*c.line) EXPECT_NE(err.find(c.line), std::string::npos) << err;
        else EXPECT_EQ(err, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("calmora.db")));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    }
}

TEST(PhaseLogOpening, LinesForEachOutcome) {
    test::TempDir dir;
    {
        auto db = PhaseLog::open(dir.file("calmora.db"));
        db->log_phase("active", 0, 100);
        db->log_phase("break", 0, 200);
    }
    const int64_t now = 150 + 15552000;  // cutoff 150: the row that ended at 100 goes
    const struct {
        const char* name;
        std::expected<std::filesystem::path, std::string> data_dir;
        bool opens;
        std::vector<std::string> lines;
    } cases[] = {
        {"no data dir", std::unexpected("no home"), false, {"no app data dir (no home); phase logging disabled\n"}},
        {"data dir is a file", dir.path() / "calmora.db", false, {"DB open failed: "}},
        {"opens and prunes", dir.path(), true,
         {"logging phases to " + dir.file("calmora.db") + "\n",
          "retention: pruned 1 phase row(s) older than 180 days\n"}},
        {"creates missing folders", dir.path() / "a/b", true, {"logging phases to "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_phase_log(phase_log_path(c.data_dir), now).has_value(), c.opens);
        const auto err = testing::internal::GetCapturedStderr();
        for (const auto& line : c.lines) EXPECT_NE(err.find("[calmora] " + line), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace calmora
