/*
 * Runs a real TickerThread against windows that only count, and judges it by the ticks that arrive
 * and the lines it logs. The fixture supplies the session bus, data directory and shared state,
 * and each test picks the display that decides whether an idle source is found. Counters are
 * atomic because the test polls them while the ticker runs. Each ticker lives inside the
 * capture_log callback, so its scope has ended before the captured lines are checked.
 */
#include "engine/ticker_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace calmora {
namespace {

struct CountingWindows : TickerWindows {
    std::atomic<int> ticks = 0;
    std::atomic<int> unsupported = 0;
    std::atomic<int> failing = 0;  // ticks still to fail
    void show_alert() override {}
    void show_unsupported() override { ++unsupported; }
    bool window_exists(std::string_view) override { return false; }
    void emit_tick(const std::string& json, LogicalPhase) override {
        // A failing tick throws before it reaches the counter, so ticks counts only the deliveries
        // that succeeded.
        if (failing > 0) {
            --failing;
            throw std::runtime_error("the pages are gone");
        }
        last_tick = json;  // read once the thread has ended
        ++ticks;
    }
    void heads_up() override {}
    void eye_break(uint64_t) override {}
    void show_status(const TrayStatus&) override {}
    std::string last_tick;
};

class TickerThreadTest : public ::testing::Test {
protected:
    test::SessionBus bus;  // without Mutter
    test::TempDir data;
    test::ScopedEnv env;
    // Shared with the ticker, so the counts can still be read after the ticker is destroyed.
    std::shared_ptr<CountingWindows> windows = std::make_shared<CountingWindows>();
    std::shared_ptr<SharedTimer> timer = std::make_shared<SharedTimer>();
    std::shared_ptr<PhaseQueue> phases = std::make_shared<PhaseQueue>();

    void SetUp() override {
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address()).unset("WAYLAND_DISPLAY");
        phases->current = {LogicalPhase::Active, 0, std::nullopt};
    }
};

TEST_F(TickerThreadTest, TicksUntilStoppedAndNothingAfter) {
    test::Xvfb xvfb;
    env.set("DISPLAY", xvfb.display());
    std::vector<std::string> lines;
    {
        const auto captured = test::capture_log([&] {
            TickerThread ticker(windows, timer, phases, data.path() / "calmora.db", std::make_shared<ScreenLock>());
            // A failed ASSERT inside the lambda leaves only the lambda, so the expectations after
            // the capture still run.
            ASSERT_TRUE(test::eventually([&] { return windows->ticks >= 2; }));
            ticker.stop();
            // Read after stop() has returned; a tick arriving between here and the check below
            // would make the two counts differ.
            const int at_stop = windows->ticks;
            ticker.stop();  // a second stop is harmless
            EXPECT_EQ(windows->ticks, at_stop);
        });
        lines = captured;
    }
    EXPECT_NE(std::ranges::find(lines, "idle source: X11 XSync IDLETIME"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "logging phases to " + data.file("calmora.db")), lines.end());
    EXPECT_EQ(windows->unsupported, 0);
}

TEST_F(TickerThreadTest, AFailedTickIsSaidOnceAndTheNextTickComes) {
    test::Xvfb xvfb;
    env.set("DISPLAY", xvfb.display());
    // Set before the thread exists: three ticks throw, then two must succeed. The log must hold
    // one failure line, not three, and one recovery line carrying the count 3.
    windows->failing = 3;
    const auto lines = test::capture_log([&] {
        TickerThread ticker(windows, timer, phases, data.path() / "calmora.db", std::make_shared<ScreenLock>());
        ASSERT_TRUE(test::eventually([&] { return windows->ticks >= 2; }));
    });
    EXPECT_EQ(std::ranges::count(lines, "tick failed: the pages are gone — ticking on"), 1);
    EXPECT_EQ(std::ranges::count(lines, "ticks work again after 3 failed tick(s)"), 1);
}

TEST_F(TickerThreadTest, NoSourceShowsTheNoticeAndHalts) {
    // With no Mutter on the bus and WAYLAND_DISPLAY unset, an unreachable X display leaves the
    // ticker without a source.
    env.set("DISPLAY", ":9999");  // no such server
    const auto lines = test::capture_log([&] {
        TickerThread ticker(windows, timer, phases, data.path() / "calmora.db", std::make_shared<ScreenLock>());
        ASSERT_TRUE(test::eventually([&] { return windows->unsupported == 1; }));
    });
    EXPECT_NE(std::ranges::find(lines,
                                "no working idle source — showing the unsupported-system notice and halting the timer"),
              lines.end());
    // One tick tells the pages that the timer has stopped; none follows.
    EXPECT_EQ(windows->ticks, 1);
    EXPECT_NE(windows->last_tick.find(R"("halted":true)"), std::string::npos) << windows->last_tick;
    EXPECT_FALSE(std::filesystem::exists(data.file("calmora.db")));  // the phase log is never opened
}

}  // namespace
}  // namespace calmora
