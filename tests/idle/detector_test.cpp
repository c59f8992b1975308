// The probing order end to end, against real peers: which source wins in
// which session, and every line each path logs.

#include <gtest/gtest.h>

#include <optional>

#include "idle/fake_mutter.h"
#include "idle/probe.h"
#include "idle/test_compositor.h"
#include "idle/x_proxy.h"
#include "support/session_bus.h"
#include "support/xvfb.h"

namespace calmora::test {
namespace {

using Kind = Detector::Kind;
using namespace lines;

// Unset and Empty start no compositor. Empty still sets the variable, and the table expects that
// to be probed as a Wayland session. The other four start a compositor and differ only in the idle
// protocols it offers.
enum class Wayland { Unset, Empty, NoNotifier, Notifier, KdeIdle, Both };
enum class Bus { Unreachable, WithoutMutter, WithMutter };
enum class X { Unreachable, Xvfb, NoSync, NoIdletime, NoSyncNoSaver };

// A case names the peers to set up and what probing must then give: the kind of source and the
// whole log, in order.
struct ProbeCase {
    const char* name;
    Wayland wayland;
    Bus bus;
    X x;
    Kind kind;
    std::vector<std::string> log;
};

// The peers of one case; the environment is restored last.
struct Session {
    ScopedEnv env;
    std::optional<TestCompositor> compositor;
    std::optional<SessionBus> bus;
    // Members go in reverse order, so each client here is declared after its server: the fake
    // leaves before its bus stops, and the proxy goes before the X server behind it.
    std::optional<FakeMutter> mutter;
    std::optional<Xvfb> xvfb;
    std::optional<XProxy> proxy;

    void start_wayland(Wayland wayland) {
        if (wayland == Wayland::Empty) env.set("WAYLAND_DISPLAY", "");
        if (wayland == Wayland::Unset || wayland == Wayland::Empty) return;
        const bool notifier = wayland == Wayland::Notifier || wayland == Wayland::Both;
        // KdeIdle gives version 0 and true, Notifier 1 and false, Both 1 and true, NoNotifier 0
        // and false.
        compositor.emplace(CompositorOptions{.notifier_version = notifier ? 1u : 0u,
                                             .kde_idle = wayland == Wayland::KdeIdle || wayland == Wayland::Both});
        env.set("WAYLAND_DISPLAY", compositor->socket_path());
    }

    void start_bus(Bus kind) {
        if (kind == Bus::Unreachable) return;
        bus.emplace();
        env.set("DBUS_SESSION_BUS_ADDRESS", bus->address());
        if (kind == Bus::WithMutter) mutter.emplace(bus->address());
    }

    void start_x(X x) {
        if (x == X::Unreachable) {
            env.set("DISPLAY", ":99999");
            return;
        }
        // The argument is false for NoSyncNoSaver alone, the one case with a running server whose
        // log has kSaverUnavailable.
        xvfb.emplace(x != X::NoSyncNoSaver);
        if (x != X::Xvfb) {
            // NoIdletime hides just the counter. NoSync and NoSyncNoSaver hide the whole SYNC
            // extension, so hiding the counter as well would add nothing.
            proxy.emplace(xvfb->number(), XProxyOptions{.hide_sync = x != X::NoIdletime,
                                                        .hide_idletime = x == X::NoIdletime});
        }
        // With a proxy in place the probe must go through it; the server's own display would show
        // the extensions the proxy hides.
        env.set("DISPLAY", proxy ? proxy->display() : xvfb->display());
    }
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbingOrder : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbingOrder, PicksTheFirstWorkingSourceAndLogsEveryProbe) {
    const auto& c = GetParam();
    Session session;
    // Comes before the start calls, so that they have the last word on the variables they set.
    isolate_probing(session.env);
    session.start_wayland(c.wayland);
    session.start_bus(c.bus);
    session.start_x(c.x);

    // Declared after the session and so destroyed before it: the detector never outlives the peers
    // it is connected to.
    const auto probed = probe();

    // Compares the whole list, so a missing, extra or reordered line fails even when the right
    // source was picked.
    EXPECT_EQ(probed.log, c.log);
    EXPECT_EQ(probed.detector.kind(), c.kind);
}

// Each log opens with kOpening and ends with the source taken or with kNone, with one line between
// for each probe that was passed over. A Wayland session never falls back to X11: with Empty the
// Xvfb is running, yet the log says kX11Skipped and the kind is NoSource.
const ProbeCase kCases[] = {
    {"X11WithoutGnomeTakesXSync", Wayland::Unset, Bus::WithoutMutter, X::Xvfb, Kind::XSync,
     {kOpening, kNotWayland, kMutterUnavailable, kXSyncSource}},
    {"X11GnomeTakesMutterOverX11", Wayland::Unset, Bus::WithMutter, X::Xvfb, Kind::Mutter,
     {kOpening, kNotWayland, kMutterSource}},
    {"WaylandWithIdleNotifyWins", Wayland::Notifier, Bus::WithMutter, X::Xvfb, Kind::Wayland,
     {kOpening, kWaylandAvailable, kWaylandSource}},
    {"WaylandWithBothIdleProtocolsTakesIdleNotify", Wayland::Both, Bus::WithMutter, X::Xvfb, Kind::Wayland,
     {kOpening, kWaylandAvailable, kWaylandSource}},
    {"WaylandWithKdeIdleOnlyTakesItOverGnome", Wayland::KdeIdle, Bus::WithMutter, X::Xvfb, Kind::KdeIdle,
     {kOpening, kNoNotifier, kKdeAvailable, kKdeSource}},
    {"WaylandGnomeWithoutNotifierTakesMutter", Wayland::NoNotifier, Bus::WithMutter, X::Xvfb, Kind::Mutter,
     {kOpening, kNoNotifier, kNoKdeIdle, kMutterSource}},
    {"WaylandWithoutNotifierNorGnomeIgnoresXWayland", Wayland::NoNotifier, Bus::WithoutMutter, X::Xvfb,
     Kind::NoSource, {kOpening, kNoNotifier, kNoKdeIdle, kMutterUnavailable, kX11Skipped, kNone}},
    {"EmptyWaylandDisplayCountsAsWayland", Wayland::Empty, Bus::Unreachable, X::Xvfb, Kind::NoSource,
     {kOpening, kWaylandConnectFailed, kKdeConnectFailed, kBusUnavailable, kX11Skipped, kNone}},
    {"X11WithoutSyncTakesXScreenSaver", Wayland::Unset, Bus::WithoutMutter, X::NoSync, Kind::XScreenSaver,
     {kOpening, kNotWayland, kMutterUnavailable, kSyncUnavailable, kSaverSource}},
    {"X11WithoutIdletimeCounterTakesXScreenSaver", Wayland::Unset, Bus::Unreachable, X::NoIdletime,
     Kind::XScreenSaver, {kOpening, kNotWayland, kBusUnavailable, kNoIdletime, kSaverSource}},
    {"X11WithNeitherExtensionHasNoSource", Wayland::Unset, Bus::Unreachable, X::NoSyncNoSaver, Kind::NoSource,
     {kOpening, kNotWayland, kBusUnavailable, kSyncUnavailable, kSaverUnavailable, kNone}},
    {"NoXServerHasNoSource", Wayland::Unset, Bus::Unreachable, X::Unreachable, Kind::NoSource,
     {kOpening, kNotWayland, kBusUnavailable, kCannotConnectX, kSaverUnavailable, kNone}},
};

// GoogleTest builds the test names from these, so each case name has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, ProbingOrder, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing to read there is no news of input either: the idle time
// counts from the detector's start, and the sources are probed again later.
TEST(NoSourceDetector, CountsOnFromItsStartAndProbesAgain) {
    using namespace std::chrono_literals;
    ScopedEnv env;
    isolate_probing(env);
    env.set("DISPLAY", ":99999");
    ManualClock clock;
    // The detector reads the manual clock, so two seconds of idle time pass without waiting.
    auto probed = probe(clock.reader());
    ASSERT_EQ(probed.detector.kind(), Kind::NoSource);
    const auto log = capture_log([&] {
        EXPECT_EQ(probed.detector.idle_seconds(), 0u);
        clock.now += 2s;
        EXPECT_EQ(probed.detector.idle_seconds(), 2u);
    });
    // The first probe ran before the capture, so these lines come from the two readings alone. A
    // single kOpening shows that the sources were probed again just once.
    EXPECT_EQ(log, (std::vector<std::string>{kNothingToRead, kOpening, kNotWayland, kBusUnavailable, kCannotConnectX,
                                             kSaverUnavailable, kNone, kRetryIn2s}));
}

}  // namespace
}  // namespace calmora::test
