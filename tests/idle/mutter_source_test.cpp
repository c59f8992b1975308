// The Mutter source against a fake IdleMonitor on a private session bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "idle/fake_mutter.h"
#include "idle/probe.h"
#include "support/session_bus.h"

namespace calmora::test {
namespace {

using namespace lines;
using namespace std::chrono_literals;
using Kind = Detector::Kind;

bool bus_name_has_owner(const std::string& address, const std::string& name) {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    BusConnection bus(g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr));
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply, "(b)", &owned);
    return owned;
}

class MutterSourceTest : public testing::Test {
protected:
    MutterSourceTest() {
        isolate_probing(env_);
        env_.set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    }

    ScopedEnv env_;
    SessionBus bus_;
    std::optional<FakeMutter> mutter_{std::in_place, bus_.address()};
    ManualClock clock_;
};

TEST_F(MutterSourceTest, ReadsWholeSecondsRoundedDown) {
    auto detector = probe().detector;
    ASSERT_EQ(detector.kind(), Detector::Kind::Mutter);
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0}, {999, 0}, {1000, 1}, {1500, 1}, {59999, 59}, {UINT64_MAX, UINT64_MAX / 1000}};
    for (const auto& [millis, seconds] : cases) {
        SCOPED_TRACE(testing::Message() << millis << " ms");
        mutter_->reply_millis(millis);
        EXPECT_EQ(detector.idle_seconds(), seconds);
    }
}

TEST_F(MutterSourceTest, MakesOneCallPerReadingOverTheProbeConnection) {
    auto detector = probe().detector;
    ASSERT_EQ(mutter_->callers().size(), 1u);  // the probe's call
    for (int i = 0; i < 3; ++i) detector.idle_seconds();
    const auto callers = mutter_->callers();
    ASSERT_EQ(callers.size(), 4u);
    for (const auto& caller : callers) EXPECT_EQ(caller, callers.front());
}

TEST_F(MutterSourceTest, ReleasingTheDetectorClosesItsConnection) {
    std::string caller;
    {
        const auto detector = probe().detector;
        caller = mutter_->callers().at(0);
        ASSERT_TRUE(bus_name_has_owner(bus_.address(), caller));
    }
    EXPECT_TRUE(eventually([&] { return !bus_name_has_owner(bus_.address(), caller); }));
}

TEST_F(MutterSourceTest, ReplyOfAnotherTypeFailsTheProbe) {
    mutter_->reply_wrong_type();
    const auto probed = probe();
    ASSERT_GE(probed.log.size(), 3u);
    EXPECT_EQ(probed.log[2], kMutterUnavailable);
    EXPECT_NE(probed.detector.kind(), Detector::Kind::Mutter);
}

// A failed reading is no news of input: the idle time goes on from the last
// good reading by the clock, and a spell of failures is said once.
TEST_F(MutterSourceTest, FailedReadingsCountOnByTheClockAndAreSaidOnce) {
    auto detector = probe(clock_.reader()).detector;
    mutter_->reply_millis(5000);
    ASSERT_EQ(detector.idle_seconds(), 5u);
    const auto log = capture_log([&] {
        mutter_->reply_wrong_type();
        clock_.now += 1500ms;
        EXPECT_EQ(detector.idle_seconds(), 6u);
        mutter_.reset();  // the service leaves the bus: an error reply
        clock_.now += 1500ms;
        EXPECT_EQ(detector.idle_seconds(), 8u);
    });
    EXPECT_EQ(log, std::vector<std::string>{kMutterFailed});
    EXPECT_EQ(detector.kind(), Kind::Mutter);  // not probed again yet
}

// GNOME's shell restarting: the detector probes again a while after the
// readings began to fail, and again later while nothing works, each time
// counting on by the clock; the service back on the bus is found.
TEST_F(MutterSourceTest, ProbesAgainWhileTheServiceIsGoneAndFindsItBack) {
    env_.set("DISPLAY", ":99999");
    auto detector = probe(clock_.reader()).detector;
    mutter_->reply_millis(5000);
    ASSERT_EQ(detector.idle_seconds(), 5u);

    const auto gone = capture_log([&] {
        mutter_.reset();
        EXPECT_EQ(detector.idle_seconds(), 5u);
        clock_.now += 1s;
        EXPECT_EQ(detector.idle_seconds(), 6u);
        EXPECT_EQ(detector.kind(), Kind::Mutter);
        clock_.now += 1s;  // the first wait is over
        EXPECT_EQ(detector.idle_seconds(), 7u);
        EXPECT_EQ(detector.kind(), Kind::NoSource);
        clock_.now += 1s;
        EXPECT_EQ(detector.idle_seconds(), 8u);
    });
    EXPECT_EQ(gone, (std::vector<std::string>{kMutterFailed, kOpening, kNotWayland, kMutterUnavailable,
                                              kCannotConnectX, kSaverUnavailable, kNone, kRetryIn2s}));

    ASSERT_TRUE(eventually([&] { return !bus_name_has_owner(bus_.address(), "org.gnome.Mutter.IdleMonitor"); }));
    mutter_.emplace(bus_.address());
    mutter_->reply_millis(1000);
    const auto back = capture_log([&] {
        clock_.now += 1s;  // the second wait is over
        EXPECT_EQ(detector.idle_seconds(), 9u);
        EXPECT_EQ(detector.kind(), Kind::Mutter);
        EXPECT_EQ(detector.idle_seconds(), 1u);
    });
    EXPECT_EQ(back, (std::vector<std::string>{kOpening, kNotWayland, kMutterSource, work_again(5)}));
}

// A service slow enough to fail every reading but not the probe's longer
// wait is found again by each probe; it is probed again only at growing
// waits, not on every tick.
TEST_F(MutterSourceTest, AServiceThatAnswersOnlyProbesIsProbedAgainAtGrowingWaits) {
    auto detector = probe(clock_.reader()).detector;
    mutter_->answer_after(std::chrono::milliseconds(2 * kReadingTimeoutMs));
    std::vector<int> probed_at;
    size_t spells = 0;
    for (int second = 0; second < 9; ++second) {
        const auto log = capture_log([&] { detector.idle_seconds(); });
        if (std::ranges::find(log, kMutterSource) != log.end()) probed_at.push_back(second);
        spells += std::ranges::count(log, kMutterFailed);
        clock_.now += 1s;
    }
    EXPECT_EQ(probed_at, (std::vector<int>{2, 4, 8}));  // waits of 2, 2 and 4 s
    EXPECT_EQ(spells, 1u);
    EXPECT_EQ(detector.kind(), Kind::Mutter);
}

// A service that takes the call and never answers must not hold up the
// one-second tick: the reading fails after a short wait (the bus's own
// default is 25 s).
TEST_F(MutterSourceTest, AServiceThatNeverAnswersIsAFailedReadingSoon) {
    auto detector = probe(clock_.reader()).detector;
    mutter_->reply_millis(7000);
    ASSERT_EQ(detector.idle_seconds(), 7u);
    mutter_->stop_answering();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(detector.idle_seconds(), 7u);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
}

}  // namespace
}  // namespace calmora::test
