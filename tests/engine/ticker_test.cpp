#include "engine/ticker.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/data_folder.h"
#include "db/stats.h"
#include "engine/exit_flush.h"
#include "engine/phase_writer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

struct RecordingWindows : TickerWindows {
    int alerts = 0;
    int unsupported = 0;
    bool alert_open = false;
    std::vector<std::string> ticks;
    std::function<void()> on_tick;
    void show_alert() override {
        ++alerts;
        alert_open = true;
    }
    void show_unsupported() override { ++unsupported; }
    bool window_exists(std::string_view label) override { return label == "alert" && alert_open; }
    void emit_tick(const std::string& json, const std::string&) override {
        ticks.push_back(json);
        if (on_tick) on_tick();
    }
};

class TickerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingWindows windows;
    std::shared_ptr<SharedTimer> timer = std::make_shared<SharedTimer>();
    std::shared_ptr<PhaseQueue> phases = std::make_shared<PhaseQueue>();
    int64_t now = 1'000'000;
    std::optional<PhaseTicker> ticker;
    std::optional<PhaseWriter> writer;

    void SetUp() override {
        timer->state.idle_threshold = 10;
        timer->state.remaining = 3;
        phases->current = {"active", now};
    }
    void start(bool with_db = true) {
        if (with_db) writer.emplace(phases, std::move(*open_phase_log(dir.path() / "calmora.db", now)));
        ticker.emplace(windows, timer, phases, [this] { return now; });
    }
    // One second passes, then the tick runs with this idle reading.
    void tick(uint64_t reading) {
        ++now;
        ticker->tick(reading);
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

TEST_F(TickerTest, GoingAwayOpensTheWindowAndLogsTheActiveRow) {
    start();
    testing::internal::CaptureStderr();
    tick(0);
    tick(10);  // away: the first change writes the session since start-up
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(windows.alerts, 1);
    EXPECT_NE(err.find("[calmora] logged phase 'active' (2s)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[calmora] break started — opening break window\n"), std::string::npos) << err;
    tick(11);
    tick(0);  // back
    EXPECT_EQ(windows.alerts, 1);
    const auto t = totals();
    EXPECT_EQ(t.active_secs, 2);
    EXPECT_EQ(t.active_sessions, 1);
    EXPECT_EQ(t.break_secs, 2);
    ASSERT_EQ(windows.ticks.size(), 4u);
    EXPECT_EQ(windows.ticks.back(),
              R"({"phase":"active","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":10,"activeSecs":2700,"overtime":0,"breakElapsed":0,"onBreak":false})");
}

// A page fetches today's totals as soon as it sees a new phase: by then the
// finished phase must be in the database.
TEST_F(TickerTest, TheTickShowingANewPhaseComesAfterItsRowIsStored) {
    start();
    std::vector<int64_t> stored_active;
    windows.on_tick = [&] {
        auto db = PhaseLog::open(dir.file("calmora.db"));
        stored_active.push_back(db->totals_since(0)->active_secs);
    };
    tick(0);
    tick(10);  // away: the session's row comes first, then the tick
    tick(0);   // back
    EXPECT_EQ(stored_active, (std::vector<int64_t>{0, 2, 2}));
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
    tick(50);  // overtime -> break opens nothing
    EXPECT_EQ(windows.alerts, 3);
    tick(0);  // back from the break clears the dismissal
    const auto t = totals();
    EXPECT_EQ(t.active_secs, 3);
    EXPECT_EQ(t.overtime_secs, 7);
    EXPECT_EQ(t.break_secs, 1);
}

TEST_F(TickerTest, WithoutDatabaseChangesAreStillLogged) {
    start(/*with_db=*/false);
    testing::internal::CaptureStderr();
    tick(10);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[calmora] logged phase 'active' (1s)\n"), std::string::npos) << err;
    EXPECT_EQ(phases->current.phase, "break");
    ASSERT_EQ(phases->unwritten.size(), 1u);  // left for the exit flush
    EXPECT_EQ(phases->unwritten.front().phase, "active");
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
        phases.current = {"active", c.started};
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
