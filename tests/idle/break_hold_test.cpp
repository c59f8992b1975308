// What holds the break window, heard from real peers: a window manager's
// EWMH properties on Xvfb (the test sets them as a window manager would),
// GNOME's notification settings through GSettings' memory backend, a
// notification server on a private bus (python3-dbusmock's), and Debian's
// dunst on a private bus and Xvfb, paused through dunstctl.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/gobject_ptr.h"
#include "idle/do_not_disturb_watch.h"
#include "idle/full_screen_watch.h"
#include "idle/idle_handles.h"
#include "support/child_process.h"
#include "support/dbus_mock.h"
#include "support/log_capture.h"
#include "support/main_context.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

using test::main_context_until;

// For what must not happen.
void settle(std::chrono::milliseconds span = 300ms) { test::run_main_context_for(span); }

// Sets the properties a window manager keeps on Xvfb's windows.
class WindowManagerStandIn {
public:
    explicit WindowManagerStandIn(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_.get())).data;
    }
    bool connected() const { return !xcb_connection_has_error(conn_.get()); }

    // A top-level window of process `pid`.
    xcb_window_t window_of(uint32_t pid) {
        const xcb_window_t window = xcb_generate_id(conn_.get());
        xcb_create_window(conn_.get(), XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
        return window;
    }
    void activate(xcb_window_t window) { set(screen_->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window}); }
    void full_screen(xcb_window_t window, bool on) {
        const uint32_t above = atom("_NET_WM_STATE_ABOVE"), full = atom("_NET_WM_STATE_FULLSCREEN");
        set(window, "_NET_WM_STATE", XCB_ATOM_ATOM, on ? std::vector<uint32_t>{above, full} : std::vector{above});
    }

private:
    xcb_atom_t atom(const char* name) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            conn_.get(), xcb_intern_atom(conn_.get(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
    void set(xcb_window_t window, const char* property, xcb_atom_t type, const std::vector<uint32_t>& values) {
        xcb_change_property(conn_.get(), XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
        xcb_flush(conn_.get());
    }

    XcbConnection conn_;
    xcb_screen_t* screen_ = nullptr;
};

class FullScreenWatchTest : public ::testing::Test {
protected:
    test::Xvfb xvfb;
    test::ScopedEnv env;
    std::shared_ptr<BreakHold> hold = std::make_shared<BreakHold>();

    void SetUp() override { env.set("DISPLAY", xvfb.display()).unset("WAYLAND_DISPLAY"); }
    bool held() { return hold->holding() == HoldSource::FullScreen; }
};

// Each step as the window manager makes it, and whether the break window is
// held after it: only another program's active full-screen window holds.
TEST_F(FullScreenWatchTest, OnlyAnotherProgramsActiveFullScreenWindowHolds) {
    WindowManagerStandIn wm(xvfb.display());
    ASSERT_TRUE(wm.connected());
    // The program's windows are its own process's and its window process's,
    // which it started; init's stand for another program's.
    test::ChildProcess window_process({"sleep", "60"});
    const xcb_window_t film = wm.window_of(1), own = wm.window_of(getpid()),
                       own_child = wm.window_of(window_process.pid());
    wm.full_screen(own, true);
    wm.full_screen(own_child, true);
    auto watch = FullScreenWatch::start(hold, getpid());
    ASSERT_TRUE(watch);
    EXPECT_FALSE(held());  // no active window yet

    const struct {
        const char* step;
        std::function<void()> make;
        bool held;
    } steps[] = {
        {"another program's window is active", [&] { wm.activate(film); }, false},
        {"it goes full screen", [&] { wm.full_screen(film, true); }, true},
        {"the program's own full-screen window is active", [&] { wm.activate(own); }, false},
        {"its window process's full-screen window is active", [&] { wm.activate(own_child); }, false},
        {"the full-screen film is active again", [&] { wm.activate(film); }, true},
        {"it leaves full screen", [&] { wm.full_screen(film, false); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.make();
        EXPECT_TRUE(main_context_until([&] { return held() == s.held; }));
        settle();
        EXPECT_EQ(held(), s.held);
    }
}

// A display that goes away ends the hold and is said once; without a
// display, or on Wayland, there is no watch.
TEST_F(FullScreenWatchTest, ALostDisplayEndsTheHoldAndNoDisplayHasNoWatch) {
    WindowManagerStandIn wm(xvfb.display());
    const xcb_window_t film = wm.window_of(1);
    wm.full_screen(film, true);
    wm.activate(film);
    const auto lines = test::capture_log([&] {
        auto watch = FullScreenWatch::start(hold, getpid());
        ASSERT_TRUE(watch);
        EXPECT_TRUE(held());
        xvfb.crash();
        EXPECT_TRUE(main_context_until([&] { return !held(); }));
    });
    EXPECT_NE(std::ranges::find(lines, "hold: the connection to the X display is lost — full screen is no longer "
                                       "followed"),
              lines.end());

    env.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(FullScreenWatch::start(hold, getpid()));
    env.unset("WAYLAND_DISPLAY").unset("DISPLAY");
    EXPECT_FALSE(FullScreenWatch::start(hold, getpid()));
}

class DoNotDisturbWatchTest : public ::testing::Test {
protected:
    test::SessionBus session;
    test::ScopedEnv env;
    std::shared_ptr<BreakHold> hold = std::make_shared<BreakHold>();

    void SetUp() override {
        env.set("DBUS_SESSION_BUS_ADDRESS", session.address()).set("GSETTINGS_BACKEND", "memory");
    }
};

// GNOME's show-banners off is Do Not Disturb on; followed as it changes.
TEST_F(DoNotDisturbWatchTest, FollowsGnomesSetting) {
    GObjectPtr<GSettings> gnome(g_settings_new("org.gnome.desktop.notifications"));
    g_settings_set_boolean(gnome.get(), "show-banners", FALSE);
    DoNotDisturbWatch watch(hold);
    EXPECT_TRUE(watch.follows_gnome());
    EXPECT_EQ(hold->holding(), HoldSource::GnomeDoNotDisturb);
    g_settings_set_boolean(gnome.get(), "show-banners", TRUE);
    EXPECT_TRUE(main_context_until([&] { return !hold->holding(); }));
    g_settings_set_boolean(gnome.get(), "show-banners", FALSE);
    EXPECT_TRUE(main_context_until([&] { return hold->holding() == HoldSource::GnomeDoNotDisturb; }));
}

// The server's Inhibited, read when it starts and followed while it runs;
// a server gone holds nothing, one that comes later is heard.
TEST_F(DoNotDisturbWatchTest, FollowsTheNotificationServersInhibitedAcrossItsRestarts) {
    const auto inhibited = [](test::DbusMock& server, const char* value) {
        server.call("/org/freedesktop/Notifications", "org.freedesktop.DBus.Properties.Set",
                    {"org.freedesktop.Notifications", "Inhibited", std::string("<") + value + ">"});
    };
    const auto server_with_inhibited = [&](const char* value) {
        auto server = std::make_unique<test::DbusMock>(session.address(), "notification_daemon",
                                                       "org.freedesktop.Notifications");
        server->call("/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock.AddProperty",
                     {"org.freedesktop.Notifications", "Inhibited", std::string("<") + value + ">"});
        return server;
    };
    const auto held = [&] { return hold->holding() == HoldSource::NotificationsInhibited; };

    const auto lines = test::capture_log([&] {
        auto server = server_with_inhibited("true");
        DoNotDisturbWatch watch(hold);
        ASSERT_TRUE(main_context_until(held));
        inhibited(*server, "false");
        ASSERT_TRUE(main_context_until([&] { return !held(); }));
        inhibited(*server, "true");
        ASSERT_TRUE(main_context_until(held));
        server.reset();  // the server ends
        ASSERT_TRUE(main_context_until([&] { return !held(); }));
        server = server_with_inhibited("true");
        ASSERT_TRUE(main_context_until(held));
    });
    EXPECT_EQ(std::ranges::count(lines, "hold: the notification server tells Do Not Disturb (Inhibited)"), 1);
}

// A server whose Do Not Disturb flaps a thousand times in a burst: the
// watch takes the burst in and reads it once, so the log says one change,
// or none when the burst ends where it began.
TEST_F(DoNotDisturbWatchTest, AFlappingServerIsOneLineInTheLog) {
    test::DbusMock server(session.address(), "notification_daemon", "org.freedesktop.Notifications");
    const std::string path = "/org/freedesktop/Notifications", iface = "org.freedesktop.Notifications";
    server.call(path, "org.freedesktop.DBus.Mock.AddProperty", {iface, "Inhibited", "<false>"});
    // Flap(n): Inhibited set n times, true first, each change signalled.
    server.call(path, "org.freedesktop.DBus.Mock.AddMethod",
                {iface, "Flap", "u", "",
                 "\"for i in range(args[0]): self.Set('" + iface + "', 'Inhibited', dbus.Boolean(i % 2 == 0))\""});
    const auto held = [&] { return hold->holding() == HoldSource::NotificationsInhibited; };
    // The whole burst is queued for the watch before the main context runs:
    // the server answers a later call on the watch's own connection only
    // after it has sent every change.
    const auto flap = [&](uint32_t times) {
        server.call(path, iface + ".Flap", {std::to_string(times)});
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_sync(bus.get(), iface.c_str(), path.c_str(), "org.freedesktop.DBus.Properties",
                                        "Get", g_variant_new("(ss)", iface.c_str(), "Inhibited"), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
        ASSERT_TRUE(reply);
    };

    test::LogCapture log;
    DoNotDisturbWatch watch(hold);
    ASSERT_TRUE(
        main_context_until([&] { return log.has("hold: the notification server tells Do Not Disturb (Inhibited)"); }));
    const auto said = [&](const std::string& line) { return std::ranges::count(log.messages(), line); };
    const std::string waits = "hold: the notification server's Do Not Disturb — the break window waits while it lasts",
                      ended = "hold: the notification server's Do Not Disturb has ended";

    flap(1001);  // ends on
    ASSERT_TRUE(main_context_until(held));
    settle();
    EXPECT_EQ(said(waits), 1) << testing::PrintToString(log.messages());
    flap(1000);  // ends off
    ASSERT_TRUE(main_context_until([&] { return !held(); }));
    settle();
    EXPECT_EQ(said(ended), 1) << testing::PrintToString(log.messages());
    flap(1000);  // on and off again
    settle();
    EXPECT_FALSE(held());
    EXPECT_EQ(said(waits), 1) << testing::PrintToString(log.messages());
    EXPECT_EQ(said(ended), 1) << testing::PrintToString(log.messages());
}

// A server that does not tell, or none at all, never holds; one without
// dunst's interface is not dunst, and nothing more is said of it.
TEST_F(DoNotDisturbWatchTest, AServerWithoutInhibitedOrNoneHoldsNothing) {
    const auto lines = test::capture_log([&] {
        { DoNotDisturbWatch gone_at_once(hold); }
        test::DbusMock server(session.address(), "notification_daemon", "org.freedesktop.Notifications");
        DoNotDisturbWatch watch(hold);
        settle(2s);
        EXPECT_NE(hold->holding(), HoldSource::NotificationsInhibited);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"hold: the notification server offers no Inhibited"});
}

// dunst as the notification server, on a display of its own: its pause is
// its Do Not Disturb.
class DunstPauseTest : public DoNotDisturbWatchTest {
protected:
    test::Xvfb xvfb;
    test::TempDir config;  // no user's dunstrc

    void SetUp() override {
        DoNotDisturbWatchTest::SetUp();
        env.set("DISPLAY", xvfb.display()).unset("WAYLAND_DISPLAY").set("XDG_CONFIG_HOME", config.path().string());
    }
    static test::ChildProcess start_dunst() {
        test::ChildProcess dunst({"dunst"});
        EXPECT_TRUE(test::eventually([] { return test::run_command({"dunstctl", "is-paused"}) == 0; }, 10s, 100ms));
        return dunst;
    }
    static void set_paused(const char* paused) {
        ASSERT_EQ(test::run_command({"dunstctl", "set-paused", paused}), 0) << paused;
    }
    bool held() { return hold->holding() == HoldSource::NotificationsInhibited; }
};

// Paused holds and unpaused releases, whether dunst comes before or after
// the watch; dunst ending while paused releases, and a new dunst is read
// afresh.
TEST_F(DunstPauseTest, PausedHoldsAcrossDunstsStartsAndEnds) {
    test::LogCapture log;
    const std::string followed = "hold: the notification server tells Do Not Disturb (dunst's paused)";
    DoNotDisturbWatch watch(hold);
    std::optional<test::ChildProcess> dunst = start_dunst();
    ASSERT_TRUE(main_context_until([&] { return log.has(followed); }));
    EXPECT_FALSE(held());

    set_paused("true");
    ASSERT_TRUE(main_context_until([&] { return held(); }));
    set_paused("false");
    ASSERT_TRUE(main_context_until([&] { return !held(); }));
    set_paused("true");
    ASSERT_TRUE(main_context_until([&] { return held(); }));
    dunst.reset();  // ends while paused
    ASSERT_TRUE(main_context_until([&] { return !held(); }));

    // A new dunst, paused before a second watch starts: both read it.
    dunst.emplace(start_dunst());
    set_paused("true");
    ASSERT_TRUE(main_context_until([&] { return held(); }));
    auto later_hold = std::make_shared<BreakHold>();
    DoNotDisturbWatch later(later_hold);
    ASSERT_TRUE(main_context_until([&] { return later_hold->holding() == HoldSource::NotificationsInhibited; }));
    set_paused("false");
    ASSERT_TRUE(main_context_until([&] { return !held() && !later_hold->holding(); }));

    const auto lines = log.messages();
    EXPECT_EQ(std::ranges::count(lines, followed), 2) << testing::PrintToString(lines);  // once per watch
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.find("cannot") != l.npos; }), 0)
        << testing::PrintToString(lines);
}

}  // namespace
}  // namespace calmora
