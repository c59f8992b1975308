// The X11 sources against Xvfb, seen through a counting proxy.

#include <gtest/gtest.h>

#include <optional>

#include "idle/probe.h"
#include "idle/x_proxy.h"
#include "support/child_process.h"
#include "support/xvfb.h"

namespace calmora::test {
namespace {

using Kind = Detector::Kind;
using Clock = std::chrono::steady_clock;

class X11SourcesTest : public testing::Test {
protected:
    X11SourcesTest() { isolate_probing(env_); }

    Detector detector_through_proxy(XProxyOptions options, Detector::Clock clock = Clock::now) {
        proxy_.emplace(xvfb_->number(), options);
        env_.set("DISPLAY", proxy_->display());
        return probe(std::move(clock)).detector;
    }

    // Real input: resets the server's idle time.
    void move_pointer() {
        ASSERT_EQ(run_command({"env", "DISPLAY=" + xvfb_->display(), "xdotool", "mousemove", "10", "10"}), 0);
    }

    // The reading drops with input: after the server has been idle a while,
    // input brings it down to at most the seconds since the input began.
    void expect_reading_follows_input(Detector& detector) {
        ASSERT_TRUE(eventually([&] { return detector.idle_seconds() >= 1; }));
        const auto input = Clock::now();
        move_pointer();
        const auto reading = detector.idle_seconds();
        const auto since_input = std::chrono::ceil<std::chrono::seconds>(Clock::now() - input).count();
        EXPECT_LE(reading, static_cast<uint64_t>(since_input));
    }

    ScopedEnv env_;
    std::optional<Xvfb> xvfb_{std::in_place};
    std::optional<XProxy> proxy_;
};

TEST_F(X11SourcesTest, XSyncReadsTheServerOverOneKeptConnection) {
    auto detector = detector_through_proxy({});
    ASSERT_EQ(detector.kind(), Kind::XSync);
    expect_reading_follows_input(detector);
    for (int i = 0; i < 3; ++i) detector.idle_seconds();
    EXPECT_EQ(proxy_->connections_made(), 1);
    EXPECT_EQ(proxy_->connections_open(), 1);
}

TEST_F(X11SourcesTest, ReleasingTheXSyncDetectorClosesItsConnection) {
    {
        const auto detector = detector_through_proxy({});
        ASSERT_EQ(detector.kind(), Kind::XSync);
    }
    EXPECT_TRUE(eventually([&] { return proxy_->connections_open() == 0; }));
}

TEST_F(X11SourcesTest, XScreenSaverOpensAndClosesADisplayPerReading) {
    auto detector = detector_through_proxy({.hide_sync = true});
    ASSERT_EQ(detector.kind(), Kind::XScreenSaver);
    const int after_probe = proxy_->connections_made();  // the SYNC probe's and one query's
    EXPECT_EQ(after_probe, 2);
    for (int i = 0; i < 3; ++i) detector.idle_seconds();
    EXPECT_EQ(proxy_->connections_made(), after_probe + 3);
    EXPECT_TRUE(eventually([&] { return proxy_->connections_open() == 0; }));
    expect_reading_follows_input(detector);
}

// A server killed under the source is no input: the idle time goes on from
// the last good reading by the clock, said once, and once the first wait is
// over the detector probes again.
TEST_F(X11SourcesTest, AKilledServerIsNoInputAndTheSourcesAreProbedAgain) {
    using namespace lines;
    using namespace std::chrono_literals;
    const std::pair<XProxyOptions, std::string> sources[] = {{{}, kXSyncFailed}, {{.hide_sync = true}, kSaverFailed}};
    for (const auto& [options, failed] : sources) {
        SCOPED_TRACE(failed);
        if (!xvfb_) xvfb_.emplace();
        ManualClock clock;
        auto detector = detector_through_proxy(options, clock.reader());
        uint64_t last = 0;
        ASSERT_TRUE(eventually([&] { return (last = detector.idle_seconds()) >= 1; }));
        const auto log = capture_log([&] {
            xvfb_->crash();
            for (uint64_t second = 1; second <= 3; ++second) {
                clock.now += 1s;
                EXPECT_EQ(detector.idle_seconds(), last + second);
            }
        });
        EXPECT_EQ(log, (std::vector<std::string>{failed, kOpening, kNotWayland, kBusUnavailable, kCannotConnectX,
                                                 kSaverUnavailable, kNone, kRetryIn2s}));
        EXPECT_EQ(detector.kind(), Kind::NoSource);
        xvfb_.reset();
    }
}

}  // namespace
}  // namespace calmora::test
