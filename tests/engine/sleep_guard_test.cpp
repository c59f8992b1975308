// logind's word before a sleep, from its stand-in on a private system bus.

#include "engine/sleep_guard.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/dbus_mock.h"
#include "support/log_capture.h"
#include "support/main_context.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLogind = "/org/freedesktop/login1";

// The guard's callbacks run on this thread's main context.
using test::main_context_until;

TEST(SleepGuard, WritesBeforeTheSleepWhileHoldingItBackThenLetsGo) {
    test::SessionBus system;
    test::ScopedEnv env;
    env.set("DBUS_SYSTEM_BUS_ADDRESS", system.address());
    test::DbusMock logind(system.address(), "logind", "org.freedesktop.login1");
    const auto held = [&] {
        return logind.call(kLogind, "org.freedesktop.login1.Manager.ListInhibitors").find("Calmora") !=
               std::string::npos;
    };
    const auto sleep_says = [&](const char* going) {
        logind.emit(kLogind, "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                    std::string("[<") + going + ">]");
    };

    int written = 0;
    int woken = 0;
    bool held_while_writing = false;
    const auto lines = test::capture_log([&] {
        SleepGuard guard(
            [&] {
                ++written;
                held_while_writing = held();
            },
            [&] { ++woken; });
        ASSERT_TRUE(main_context_until(held));
        sleep_says("true");
        ASSERT_TRUE(main_context_until([&] { return written == 1 && !held(); }));
        EXPECT_TRUE(held_while_writing);
        EXPECT_EQ(woken, 0);
        sleep_says("false");
        ASSERT_TRUE(main_context_until([&] { return woken == 1 && held(); }));  // taken again for the next sleep
        EXPECT_EQ(written, 1);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "sleep: logind holds each sleep back until the phase in progress is written",
                         "sleep: logind says the computer is going to sleep",
                         "sleep: logind says the computer is awake again"}));
}

TEST(SleepGuard, WithoutASystemBusSaysSoOnce) {
    test::ScopedEnv env;
    env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    std::vector<std::string> lines;
    lines = test::capture_log([&] {
        { SleepGuard gone_at_once([] {}, [] {}); }  // ended with its connection pending: safe and silent
        SleepGuard guard([] {}, [] {});
        // Standard error is the captured log now: its first line, then a
        // while more for a second one that must not come.
        const auto said = [] {
            struct stat captured {};
            return fstat(STDERR_FILENO, &captured) == 0 && captured.st_size > 0;
        };
        main_context_until(said);
        test::run_main_context_for(500ms);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("sleep: no system bus (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(") — sleep is noticed from the clocks alone")) << lines[0];
}

}  // namespace
}  // namespace calmora
