#include "lib/ticker_thread.h"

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

struct CountingShell : TickerShell {
    std::atomic<int> ticks = 0;
    std::atomic<int> unsupported = 0;
    void show_alert() override {}
    void show_unsupported() override { ++unsupported; }
    bool window_exists(std::string_view) override { return false; }
    void emit_tick(const std::string&, const std::string&) override { ++ticks; }
};

class TickerThreadTest : public ::testing::Test {
protected:
    test::SessionBus bus;  // without Mutter
    test::TempDir data;
    test::ScopedEnv env;
    std::shared_ptr<CountingShell> shell = std::make_shared<CountingShell>();
    std::shared_ptr<SharedTimer> timer = std::make_shared<SharedTimer>();
    std::shared_ptr<SharedCursor> cursor = std::make_shared<SharedCursor>();

    void SetUp() override {
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address()).unset("WAYLAND_DISPLAY");
        cursor->cursor = {"active", 0};
    }
};

TEST_F(TickerThreadTest, TicksUntilStoppedAndNothingAfter) {
    test::Xvfb xvfb;
    env.set("DISPLAY", xvfb.display());
    std::vector<std::string> lines;
    {
        const auto captured = test::capture_log([&] {
            TickerThread ticker(shell, timer, cursor, data.path());
            ASSERT_TRUE(test::eventually([&] { return shell->ticks >= 2; }));
            ticker.stop();
            const int at_stop = shell->ticks;
            ticker.stop();  // a second stop is harmless
            EXPECT_EQ(shell->ticks, at_stop);
        });
        lines = captured;
    }
    EXPECT_NE(std::ranges::find(lines, "idle source: X11 XSync IDLETIME"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "logging phases to " + data.file("calmora.db")), lines.end());
    EXPECT_EQ(shell->unsupported, 0);
}

TEST_F(TickerThreadTest, NoSourceShowsTheNoticeAndHalts) {
    env.set("DISPLAY", ":9999");  // no such server
    const auto lines = test::capture_log([&] {
        TickerThread ticker(shell, timer, cursor, data.path());
        ASSERT_TRUE(test::eventually([&] { return shell->unsupported == 1; }));
    });
    EXPECT_NE(std::ranges::find(lines,
                                "no working idle source — showing the unsupported-system notice and halting the timer"),
              lines.end());
    EXPECT_EQ(shell->ticks, 0);
    EXPECT_FALSE(std::filesystem::exists(data.file("calmora.db")));  // the phase log is never opened
}

}  // namespace
}  // namespace calmora
