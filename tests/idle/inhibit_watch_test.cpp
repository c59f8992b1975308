// Applications that keep the screen awake, as the desktop's services tell of
// them: GNOME's session manager, the power management service of KDE and
// Xfce, and logind, each standing in on private buses. The inhibitors are
// taken by a client in a process of its own, as a browser or a player takes
// them, and given back or dropped when it dies.

#include "idle/inhibit_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>

#include "base/unique_fd.h"
#include "support/dbus_mock.h"
#include "support/log_capture.h"
#include "support/main_context.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

// ScreenHeld takes its times in nanoseconds and gives back whole seconds.
constexpr int64_t kSecond = 1'000'000'000;

// All times are passed in, so nothing here waits. A reading is empty before the first hold, 0
// while any source holds, and afterwards the seconds since the last holder let go.
TEST(ScreenHeld, HeldWhileAnySourceHoldsThenCountsFromTheLastRelease) {
    ScreenHeld held;
    constexpr int64_t t0 = 7'000 * kSecond;
    const auto lines = test::capture_log([&] {
        EXPECT_EQ(held.seconds_since_held(t0), std::nullopt);
        held.set(HeldSource::Logind, false, t0);  // a release before any hold is no release
        EXPECT_EQ(held.seconds_since_held(t0 + kSecond), std::nullopt);
        held.set(HeldSource::GnomeSession, true, t0);
        // A second holder joins, which changes neither the reading nor the log.
        held.set(HeldSource::Logind, true, t0 + 5 * kSecond);
        EXPECT_EQ(held.seconds_since_held(t0 + 60 * kSecond), 0u);
        held.set(HeldSource::GnomeSession, false, t0 + 70 * kSecond);
        EXPECT_EQ(held.seconds_since_held(t0 + 80 * kSecond), 0u) << "logind still holds";
        held.set(HeldSource::Logind, false, t0 + 90 * kSecond);
        // Half a second after the release rounds down to 0.
        EXPECT_EQ(held.seconds_since_held(t0 + 90 * kSecond + kSecond / 2), 0u);
        // 120 - 90 = 30, counted from logind's release and not from GNOME's at 70.
        EXPECT_EQ(held.seconds_since_held(t0 + 120 * kSecond), 30u);
        // The difference is -90 seconds here; it has to read 0 and not wrap round to a huge
        // unsigned number.
        EXPECT_EQ(held.seconds_since_held(t0), 0u) << "a reading from before the release";
        held.set(HeldSource::PowerManagement, false, t0 + 130 * kSecond);  // released twice: counts from the first
        // 150 - 90 = 60. Had the release at 130 counted, this would read 20.
        EXPECT_EQ(held.seconds_since_held(t0 + 150 * kSecond), 60u);
    });
    // Only the changes between free and held are logged: the first line names the source that
    // began the hold, the second the one that ended it.
    EXPECT_EQ(lines, (std::vector<std::string>{"held: an application keeps the screen awake (org.gnome.SessionManager)",
                                               "held: no application keeps the screen awake any more (logind)"}));
}

// One desktop: the service standing in for it and the client's way of
// keeping the screen awake there.
struct Desktop {
    const char* label;
    const char* template_path;
    const char* name;
    // Chooses which of the fixture's two private buses the service is started on.
    bool system_bus;
    // Handed to the mock as JSON; empty where the template's defaults will do.
    const char* parameters;
    const char* client;  // inhibit_client.py's mode
    const char* source;  // as the log names it
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.label; }

// The two GNOME rows differ only in the parameters, so the watch has to pass the same tests with
// PropertiesChanged set to false. The next two share a service and differ in the client's mode.
// Logind is the one row on the system bus.
constexpr Desktop kDesktops[] = {
    {"Gnome", CALMORA_GNOME_SESSION_TEMPLATE, "org.gnome.SessionManager", false, "", "gnome",
     "org.gnome.SessionManager"},
    {"GnomeSilentOnInhibitedActions", CALMORA_GNOME_SESSION_TEMPLATE, "org.gnome.SessionManager", false,
     R"({"PropertiesChanged": false})", "gnome", "org.gnome.SessionManager"},
    {"PowerManagement", CALMORA_POWER_MANAGEMENT_TEMPLATE, "org.freedesktop.PowerManagement", false, "", "power",
     "org.freedesktop.PowerManagement"},
    {"ScreenSaverOfKdeAndXfce", CALMORA_POWER_MANAGEMENT_TEMPLATE, "org.freedesktop.PowerManagement", false, "",
     "screensaver", "org.freedesktop.PowerManagement"},
    {"Logind", CALMORA_LOGIND_TEMPLATE, "org.freedesktop.login1", true, "", "logind", "logind"},
};

// Gives each test a session and a system bus of its own and catches the log from the start. The
// tests create their watches themselves, so that a service can be started before or after one.
class InhibitWatchTest : public ::testing::Test {
protected:
    test::SessionBus session;
    test::SessionBus system;
    test::ScopedEnv env;
    test::LogCapture log;
    // Shared between the test and its watches: a watch reports holds into it, and the test reads
    // them back through screen_held().
    std::shared_ptr<ScreenHeld> held = std::make_shared<ScreenHeld>();

    void SetUp() override {
        // Done before the test body, so a watch created there finds the private buses and not
        // those of the machine.
        env.set("DBUS_SESSION_BUS_ADDRESS", session.address()).set("DBUS_SYSTEM_BUS_ADDRESS", system.address());
    }
    void TearDown() override {
        // A wait that timed out says little by itself; the log shows how far the watch got.
        if (!HasFailure()) return;
        for (const auto& line : log.messages()) std::cout << "log: " << line << '\n';
    }

    // Only a hold still going reads 0 at the end of time.
    bool screen_held() const { return held->seconds_since_held(std::numeric_limits<int64_t>::max()) == 0u; }

    // A client holding an inhibitor until it is ended: inhibit_client.py with `how`.
    test::ChildProcess take_inhibitor(const std::vector<std::string>& how) {
        int ends[2];
        // Close-on-exec keeps stray copies of the ends out of child processes. The client gets the
        // write end as its standard output.
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // Owned from here on, so the ends are closed on the throwing paths too.
        UniqueFd read_end(ends[0]);
        UniqueFd write_end(ends[1]);
        std::vector<std::string> argv = {"/usr/bin/python3", CALMORA_INHIBIT_CLIENT};
        argv.insert(argv.end(), how.begin(), how.end());
        test::ChildProcess client(argv, test::ChildIo{.stdout_fd = write_end.get()});
        // With this copy closed, a client that dies before speaking ends the read at once instead
        // of leaving it to run into its 20 seconds.
        write_end.reset();
        // Returns only once the client has its inhibitor. The watch may not have heard of it yet,
        // so the tests still wait for screen_held().
        const auto said = test::read_line(read_end.get(), 20s);
        if (!said.starts_with("held")) throw std::runtime_error("inhibit_client said " + said);
        return client;
    }

    // Counts lines that match as a whole, not as a part of a longer one.
    size_t times_logged(std::string_view line) const { return std::ranges::count(log.messages(), line); }
    bool logged(std::string_view line) {
        // Runs the main context while it waits, so that the watch can take in what the buses send.
        return test::main_context_until([&] { return log.has(line); });
    }
};

class InhibitWatchDesktop : public InhibitWatchTest, public ::testing::WithParamInterface<Desktop> {
protected:
    // Optional, so that a test can start the service late, end it early and start it again.
    std::optional<test::DbusMock> service;

    void start_service() {
        const Desktop& desktop = GetParam();
        service.emplace(desktop.system_bus ? system.address() : session.address(), desktop.template_path, desktop.name,
                        desktop.parameters);
        // The template takes its second name after its first.
        if (desktop.client == std::string_view("screensaver")) {
            // The client in this mode calls the second name, so starting it before the name is
            // there would fail.
            ASSERT_TRUE(test::name_appears(session.address(), "org.freedesktop.ScreenSaver"));
        }
    }

    std::string following() const {
        return std::string("held: following applications that keep the screen awake through ") + GetParam().source;
    }
    std::string line(const char* start) const { return std::string(start) + " (" + GetParam().source + ")"; }
};

TEST_P(InhibitWatchDesktop, HeldWhileAnyInhibitorIsThere) {
    start_service();
    InhibitWatch watch(held);
    // Waits until the watch follows the service, so that the hold below is one it hears of as it
    // happens.
    ASSERT_TRUE(logged(following()));
    EXPECT_FALSE(screen_held());

    auto film = take_inhibitor({GetParam().client});
    ASSERT_TRUE(test::main_context_until([&] { return screen_held(); }));
    // Taken before the film ends, so there is no moment without an inhibitor.
    auto call = take_inhibitor({GetParam().client});
    film.signal(SIGTERM);  // hands its inhibitor back
    // An exit code of 0 shows that the client ended in good order, having handed its inhibitor
    // back.
    ASSERT_EQ(film.wait(10s), 0);
    // The screen is meant to stay held, so there is no change to wait for; a fixed time gives a
    // mistaken release the chance to show.
    test::run_main_context_for(300ms);
    EXPECT_TRUE(screen_held()) << "the call still keeps the screen awake";

    // SIGKILL cannot be caught, so the client has no way to give its inhibitor back itself.
    call.signal(SIGKILL);  // the service drops what a caller that left held
    ASSERT_TRUE(test::main_context_until([&] { return !screen_held(); }));
    // Two clients held the screen, yet each line is there once: it is logged when the hold begins
    // or ends, not for each inhibitor.
    EXPECT_EQ(times_logged(line("held: an application keeps the screen awake")), 1u);
    EXPECT_EQ(times_logged(line("held: no application keeps the screen awake any more")), 1u);
}

TEST_P(InhibitWatchDesktop, FollowsAServiceThatComesLateAndLetsGoOfOneThatLeaves) {
    // Here the watch is there before its service, the reverse of the test above.
    InhibitWatch watch(held);
    test::run_main_context_for(300ms);
    EXPECT_EQ(log.messages(), std::vector<std::string>{}) << "a missing service is skipped quietly";

    start_service();
    ASSERT_TRUE(logged(following()));
    auto film = take_inhibitor({GetParam().client});
    ASSERT_TRUE(test::main_context_until([&] { return screen_held(); }));

    service.reset();  // the desktop's service goes while the film holds the screen
    // No client gave anything back, so the hold ends only because its service is gone. Otherwise
    // the screen would count as held for good.
    ASSERT_TRUE(test::main_context_until([&] { return !screen_held(); }));
    EXPECT_TRUE(log.has(std::string("held: ") + GetParam().source + " left the bus"));

    start_service();  // and comes back: read again
    // The line from the first start is still in the log, so logged() would pass at once; only the
    // count shows the second one.
    ASSERT_TRUE(test::main_context_until([&] { return times_logged(following()) == 2; }));
    // The screen was let go above, so a hold now has to come from the service started anew.
    auto call = take_inhibitor({GetParam().client});
    ASSERT_TRUE(test::main_context_until([&] { return screen_held(); }));
}

INSTANTIATE_TEST_SUITE_P(Desktops, InhibitWatchDesktop, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.label); });

// Answers and signals of the wrong types: each said once, none holds the
// screen, and what comes right afterwards is still heard.
TEST_F(InhibitWatchTest, IgnoresMalformedAnswersAndSignals) {
    constexpr const char* kGnomePath = "/org/gnome/SessionManager";
    constexpr const char* kPowerPath = "/org/freedesktop/PowerManagement/Inhibit";
    constexpr const char* kPower = "org.freedesktop.PowerManagement.Inhibit";
    constexpr const char* kLogindPath = "/org/freedesktop/login1";
    constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
    // Bare mocks have no template behind them: each member is added by hand, which allows types
    // the real services would not send.
    auto gnome =
        test::DbusMock::bare(session.address(), "org.gnome.SessionManager", kGnomePath, "org.gnome.SessionManager");
    // The right property with the digit as a string, where a number is due.
    gnome.call(kGnomePath, "org.freedesktop.DBus.Mock.AddProperty", {"''", "InhibitedActions", "<'8'>"});
    auto power = test::DbusMock::bare(session.address(), "org.freedesktop.PowerManagement", kPowerPath, kPower);
    // A string like 'yes' must not pass for true.
    power.call(kPowerPath, "org.freedesktop.DBus.Mock.AddMethod", {"''", "HasInhibit", "''", "s", "ret = 'yes'"});
    auto logind =
        test::DbusMock::bare(system.address(), "org.freedesktop.login1", kLogindPath, "org.freedesktop.login1.Manager");
    logind.call(kLogindPath, "org.freedesktop.DBus.Mock.AddProperty", {"''", "BlockInhibited", "<uint32 4>"});

    const std::string gnome_actions = "held: org.gnome.SessionManager sent InhibitedActions as 's', not 'u'; ignored";
    InhibitWatch watch(held);
    // All three first answers are in before any signal is sent, so each complaint below can be
    // told from those about the answers.
    ASSERT_TRUE(logged(gnome_actions));
    ASSERT_TRUE(logged("held: org.freedesktop.PowerManagement sent HasInhibit as 's', not 'b'; ignored"));
    ASSERT_TRUE(logged("held: logind sent BlockInhibited as 'u', not 's'; ignored"));

    // The right number of arguments, but of the wrong type.
    power.emit(kPowerPath, kPower, "HasInhibitChanged", "s", "[<'true'>]");
    // Two arguments where one is due. Both are true, and still they must not hold the screen.
    power.emit(kPowerPath, kPower, "HasInhibitChanged", "bb", "[<true>, <true>]");
    // The signal itself is well formed; only the value inside its dictionary has the wrong type.
    // It is therefore refused with the same words as the property read at the start.
    gnome.emit(kGnomePath, kProperties, "PropertiesChanged", "sa{sv}as",
               "[<'org.gnome.SessionManager'>, <{'InhibitedActions': <'8'>}>, <@as []>]");
    // Cut short after the interface name, so there is no dictionary to look into.
    logind.emit(kLogindPath, kProperties, "PropertiesChanged", "s", "[<'org.freedesktop.login1.Manager'>]");
    ASSERT_TRUE(logged("held: org.freedesktop.PowerManagement sent HasInhibitChanged as 's', not 'b'; ignored"));
    ASSERT_TRUE(logged("held: org.freedesktop.PowerManagement sent HasInhibitChanged as '(bb)', not '(*)'; ignored"));
    // The first of these two equal lines came from reading the property, the second comes from the
    // signal.
    ASSERT_TRUE(test::main_context_until([&] { return times_logged(gnome_actions) == 2; }));
    ASSERT_TRUE(logged("held: logind sent PropertiesChanged as '(s)', not '(sa{sv}as)'; ignored"));
    EXPECT_FALSE(screen_held());

    // A correct signal from the service that has just sent two bad ones: refusing those must not
    // stop the watch from listening.
    power.emit(kPowerPath, kPower, "HasInhibitChanged", "b", "[<true>]");
    ASSERT_TRUE(test::main_context_until([&] { return screen_held(); }));
    auto lines = log.messages();
    // Three services on two buses answer in no fixed order, so the lines are compared sorted. A
    // line added to the list below has to go in at its sorted place.
    std::ranges::sort(lines);
    // The full comparison also shows that a service whose first answer was refused gets no line
    // about being followed.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "held: an application keeps the screen awake (org.freedesktop.PowerManagement)",
                         "held: logind sent BlockInhibited as 'u', not 's'; ignored",
                         "held: logind sent PropertiesChanged as '(s)', not '(sa{sv}as)'; ignored",
                         "held: org.freedesktop.PowerManagement sent HasInhibit as 's', not 'b'; ignored",
                         "held: org.freedesktop.PowerManagement sent HasInhibitChanged as '(bb)', not '(*)'; ignored",
                         "held: org.freedesktop.PowerManagement sent HasInhibitChanged as 's', not 'b'; ignored",
                         gnome_actions,
                         gnome_actions,
                     }));
}

// Inhibitors of logging out, suspending or closing the lid leave the screen
// to its idle time.
TEST_F(InhibitWatchTest, OnlyWhatKeepsTheScreenAwakeHoldsIt) {
    const test::DbusMock gnome(session.address(), CALMORA_GNOME_SESSION_TEMPLATE, "org.gnome.SessionManager");
    const test::DbusMock logind(system.address(), CALMORA_LOGIND_TEMPLATE, "org.freedesktop.login1");
    InhibitWatch watch(held);
    // This inhibitor and the next stay in force through the whole loop. If either counted as a
    // hold, the wait for the release at the end of each round would time out.
    auto logout_and_suspend = take_inhibitor({"gnome", "5"});
    auto lid = take_inhibitor({"logind", "sleep:handle-lid-switch"});
    // Each film shares something with the inhibitor above it: 12 is 8 + 4 and 5 is 4 + 1, and both
    // logind lists name sleep. So what holds the screen must be the part they do not share, the 8
    // and idle.
    for (const auto& film : {std::vector<std::string>{"gnome", "12"}, {"logind", "sleep:idle"}}) {
        SCOPED_TRACE(film.front());
        auto client = take_inhibitor(film);
        ASSERT_TRUE(test::main_context_until([&] { return screen_held(); }));
        client.signal(SIGTERM);
        ASSERT_TRUE(test::main_context_until([&] { return !screen_held(); }));
    }
}

// A service that goes while the watch waits for its answer has gone, not
// failed to answer.
TEST_F(InhibitWatchTest, AServiceThatGoesBeforeAnsweringIsNotAFailure) {
    constexpr const char* kPath = "/org/freedesktop/PowerManagement/Inhibit";
    // Optional, so that the service can be ended in the middle of a call.
    std::optional power(test::DbusMock::bare(session.address(), "org.freedesktop.PowerManagement", kPath,
                                             "org.freedesktop.PowerManagement.Inhibit"));
    const test::TempDir dir;
    const auto asked = dir.file("asked");
    // The mock's method leaves a file as a sign that it was called and then sleeps for 60 seconds,
    // far longer than the test runs.
    power->call(kPath, "org.freedesktop.DBus.Mock.AddMethod",
                {"''", "HasInhibit", "''", "b", "open('" + asked + "', 'w').close(); time.sleep(60)"});
    InhibitWatch watch(held);
    // Once the file is there the call has arrived and its answer is still out, which is the moment
    // the service has to go.
    ASSERT_TRUE(test::main_context_until([&] { return std::filesystem::exists(asked); }));
    power.reset();
    // Nothing is expected to happen, so this only leaves time for a wrong line to turn up.
    test::run_main_context_for(500ms);
    // Not even the line about leaving the bus is due, as the watch never got as far as following
    // this service.
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// No service and no system bus at all: nothing held, nothing said, and a
// watch ended with its calls pending is safe.
TEST_F(InhibitWatchTest, WithoutServicesNothingIsHeld) {
    // A socket that does not exist makes connecting to the system bus fail. The session bus is
    // there, but nobody on it owns a name the watch looks for.
    env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    { InhibitWatch gone_at_once(held); }
    InhibitWatch watch(held);
    // Also lets through whatever the watch that ended above had left pending in the main context.
    test::run_main_context_for(500ms);
    // Empty and not 0: a 0 would mean that something holds the screen or has only just let go of
    // it.
    EXPECT_EQ(held->seconds_since_held(0), std::nullopt);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace calmora
