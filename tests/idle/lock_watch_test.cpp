// The lock screen as the desktop tells it, from logind and a screen saver
// standing in on private buses.

#include "idle/lock_watch.h"

#include <glib.h>
#include <gtest/gtest.h>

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

// The instants are handed in, so the test needs no waiting. The lock starts with the first source
// to report it and ends when the last one lets go.
TEST(ScreenLock, IsLockedWhileAnySourceSaysSo) {
    ScreenLock lock;
    constexpr int64_t t0 = 7'000'000'000'000;
    // Times are in nanoseconds, so s / 2 is half a second.
    constexpr int64_t s = 1'000'000'000;
    std::vector<std::string> lines;
    lines = test::capture_log([&] {
        EXPECT_EQ(lock.seconds_locked(t0), std::nullopt);
        lock.set(LockSource::Logind, true, t0);
        lock.set(LockSource::GnomeScreenSaver, true, t0 + 5 * s);  // already locked: counts from the first
        // 30.5 s since t0 rounds down to 30. Had the second source restarted the count at 5 s,
        // this would read 25.
        EXPECT_EQ(lock.seconds_locked(t0 + 30 * s + s / 2), 30u);
        // Logind began the lock, but the screen saver still holds it, so the count keeps running
        // from t0 and reads 41 a second later.
        lock.set(LockSource::Logind, false, t0 + 40 * s);
        EXPECT_EQ(lock.seconds_locked(t0 + 41 * s), 41u);
        // The last holder lets go 50 s after t0, and that is the length and the source named in
        // the unlock line.
        lock.set(LockSource::GnomeScreenSaver, false, t0 + 50 * s);
        EXPECT_EQ(lock.seconds_locked(t0 + 60 * s), std::nullopt);
        lock.set(LockSource::FreedesktopScreenSaver, false, t0 + 61 * s);  // unlocked twice: said once
    });
    // Five calls to set leave two lines: a second source locking, or one of two unlocking, is not
    // logged.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "lock: the screen is locked (logind) — input on the lock screen does not end a break",
                         "lock: the screen is unlocked (org.gnome.ScreenSaver) after 50s"}));
}

class LockWatchTest : public ::testing::Test {
protected:
    test::SessionBus session;
    test::SessionBus system;
    test::ScopedEnv env;
    // Shared with each LockWatch a test builds. The fixture keeps its own reference, so the state
    // can still be read after a watch is gone.
    std::shared_ptr<ScreenLock> lock = std::make_shared<ScreenLock>();

    void SetUp() override {
        // The session id must match the one the logind mock adds below, c1.
        env.set("DBUS_SESSION_BUS_ADDRESS", session.address())
            .set("DBUS_SYSTEM_BUS_ADDRESS", system.address())
            .set("XDG_SESSION_ID", "c1");
    }
    // Only whether there is a value matters here, not the number of seconds, so zero does for the
    // instant.
    bool locked() { return lock->seconds_locked(0).has_value(); }
};

TEST_F(LockWatchTest, FollowsTheLogindSessionAndTheScreenSaver) {
    test::DbusMock logind(system.address(), "logind", "org.freedesktop.login1");
    // The session has to exist before the watch is built, so that there is one to follow. The
    // reply holds the new object path, which is searched for within the text.
    const auto path = logind.call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession",
                                  {"c1", "seat0", "1000", "someone", "true"});
    ASSERT_NE(path.find("/org/freedesktop/login1/session/c1"), std::string::npos) << path;
    test::DbusMock saver(session.address(), "gnome_screensaver", "org.gnome.ScreenSaver");
    const auto set_locked_hint = [&](const char* locked) {
        logind.call("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session.SetLockedHint", {locked});
    };
    const auto set_saver = [&](const char* active) {
        saver.call("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.SetActive", {active});
    };

    // The watch lives inside the capture, so its lines from start to end are collected. A failed
    // ASSERT in here leaves just the lambda, and the checks below still run.
    const auto lines = test::capture_log([&] {
        LockWatch watch(lock);
        set_locked_hint("true");  // before or after the watch subscribes: either way it is heard
        // The main context has to run for the watch to hear its signals. Waiting for each change
        // before making the next keeps a quick lock and unlock from passing unseen.
        ASSERT_TRUE(test::main_context_until([&] { return locked(); }));
        set_locked_hint("false");
        ASSERT_TRUE(test::main_context_until([&] { return !locked(); }));
        // The logind hint is false again by now, so a lock seen from here on can come from the
        // screen saver alone.
        set_saver("true");
        ASSERT_TRUE(test::main_context_until([&] { return locked(); }));
        set_saver("false");
        ASSERT_TRUE(test::main_context_until([&] { return !locked(); }));
    });
    // Looks for whole lines in any position, since the two services may answer in either order.
    // The unlock lines are not looked for: they carry a measured time.
    const auto has = [&](std::string_view line) { return std::ranges::find(lines, line) != lines.end(); };
    EXPECT_TRUE(has("lock: following the lock screen through logind (/org/freedesktop/login1/session/c1)"));
    EXPECT_TRUE(has("lock: following the lock screen through org.gnome.ScreenSaver"));
    EXPECT_TRUE(has("lock: the screen is locked (logind) — input on the lock screen does not end a break"));
    EXPECT_TRUE(
        has("lock: the screen is locked (org.gnome.ScreenSaver) — input on the lock screen does not end a break"));
}

// No logind, no screen saver, no system bus at all: never locked, nothing
// said but the missing session, and a watch ended with its calls pending is safe.
TEST_F(LockWatchTest, WithoutServicesTheScreenIsNeverLocked) {
    // Replaces the address from SetUp. The session bus stays reachable but has no screen saver on
    // it.
    env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    const auto lines = test::capture_log([&] {
        { LockWatch gone_at_once(lock); }
        LockWatch watch(lock);
        // Gives the second watch's calls time to fail, and lets any late reply to the destroyed
        // watch arrive while the test is still looking.
        test::run_main_context_for(500ms);
    });
    EXPECT_FALSE(locked());
    EXPECT_EQ(lines, std::vector<std::string>{});
}

}  // namespace
}  // namespace calmora
