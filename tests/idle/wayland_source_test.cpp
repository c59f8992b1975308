// The Wayland sources (ext-idle-notify and org_kde_kwin_idle) against a
// small test compositor.

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "idle/probe.h"
#include "idle/test_compositor.h"
#include "support/child_process.h"

namespace calmora::test {
namespace {

using Kind = Detector::Kind;
using namespace lines;

size_t thread_count() {
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The lines of failed Wayland probes in a session without bus or X.
std::vector<std::string> failed_probe_log(const std::string& idle_notify_line, const std::string& kde_idle_line) {
    return {kOpening, idle_notify_line, kde_idle_line, kBusUnavailable, kX11Skipped, kNone};
}

class WaylandSourceTest : public testing::Test {
protected:
    WaylandSourceTest() { isolate_probing(env_); }

    void start_compositor(CompositorOptions options = {}) {
        compositor_.emplace(std::move(options));
        env_.set("WAYLAND_DISPLAY", compositor_->socket_path());
    }

    // A Wayland detector whose notification the compositor has seen.
    Detector idle_detector(CompositorOptions options = {}, Kind kind = Kind::Wayland) {
        start_compositor(std::move(options));
        auto detector = probe().detector;
        EXPECT_EQ(detector.kind(), kind);
        EXPECT_TRUE(compositor_->wait_for_notification());
        return detector;
    }

    ScopedEnv env_;
    std::optional<TestCompositor> compositor_;
};

TEST_F(WaylandSourceTest, BindsTheNotifierUpToVersion2) {
    const struct {
        uint32_t offered, bound;
        std::vector<std::string> log;
    } cases[] = {
        {1, 1, {kOpening, kWaylandAvailable, kWaylandSource}},
        {2, 2, {kOpening, kWaylandAvailable, kWaylandVersion2, kWaylandSource}},
        {3, 2, {kOpening, kWaylandAvailable, kWaylandVersion2, kWaylandSource}},
    };
    // Each compositor lives to the end: one ended meanwhile would have its
    // client say so in the next probe's log.
    std::vector<std::unique_ptr<TestCompositor>> compositors;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        auto& compositor = *compositors.emplace_back(
            std::make_unique<TestCompositor>(CompositorOptions{.notifier_version = c.offered}));
        env_.set("WAYLAND_DISPLAY", compositor.socket_path());
        const auto probed = probe();
        EXPECT_EQ(probed.log, c.log);
        ASSERT_EQ(probed.detector.kind(), Kind::Wayland);
        ASSERT_TRUE(compositor.wait_for_notification());
        EXPECT_EQ(compositor.notifier_version_bound(), c.bound);
        EXPECT_EQ(compositor.notification_timeout(), 1000u);
    }
}

// What each protocol tells while a film keeps the screen awake with nobody
// at the keyboard, and once it ends. Version 2 of ext-idle-notify reports
// input idle apart; version 1 and org_kde_kwin_idle have one notification,
// which the compositor's idle inhibitors hold back, so their input reading
// counts the film too.
TEST_F(WaylandSourceTest, WhatEachProtocolTellsOfInputAndOfAScreenKeptAwake) {
    const struct {
        const char* name;
        CompositorOptions options;
        Kind kind;
        bool input_apart;
    } cases[] = {
        {"ext-idle-notify v1", {.notifier_version = 1}, Kind::Wayland, false},
        {"ext-idle-notify v2", {.notifier_version = 2}, Kind::Wayland, true},
        {"org_kde_kwin_idle", {.notifier_version = 0, .kde_idle = true}, Kind::KdeIdle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_compositor(c.options);
        auto detector = probe().detector;
        ASSERT_EQ(detector.kind(), c.kind);
        ASSERT_TRUE(compositor_->wait_for_notification());
        // The film plays: only an input-only notification goes idle.
        if (c.input_apart) {
            compositor_->send_idled(Notification::Input);
            EXPECT_TRUE(eventually([&] { return detector.idle_seconds(false) >= 1; }));
        }
        EXPECT_EQ(detector.idle_seconds(true), 0u);
        if (!c.input_apart) {
            EXPECT_EQ(detector.idle_seconds(false), 0u);
        }
        // The film ends: the inhibitor is gone, and every reading goes idle.
        compositor_->send_idled(Notification::Idle);
        EXPECT_TRUE(eventually([&] { return detector.idle_seconds(true) >= 1; }));
        EXPECT_GE(detector.idle_seconds(false), 1u);
    }
}

TEST_F(WaylandSourceTest, BindsTheFirstSeatAtItsVersionUpTo9) {
    struct Case {
        std::vector<uint32_t> offered;
        uint32_t bound;
    };
    const Case cases[] = {{{5, 7}, 5}, {{9, 3}, 9}, {{10}, 9}, {{1}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first seat offered at " << c.offered.front());
        start_compositor({.seat_versions = c.offered});
        const auto probed = probe();
        ASSERT_EQ(probed.detector.kind(), Kind::Wayland);
        ASSERT_TRUE(compositor_->wait_for_notification());
        const auto bindings = compositor_->seat_bindings();
        ASSERT_EQ(bindings.size(), 1u);
        EXPECT_EQ(bindings[0].seat, 0u);
        EXPECT_EQ(bindings[0].version, c.bound);
    }
}

TEST_F(WaylandSourceTest, KdeIdleAsksForAOneSecondTimeoutOnTheFirstSeat) {
    start_compositor({.notifier_version = 0, .seat_versions = {5, 7}, .kde_idle = true});
    const auto probed = probe();
    ASSERT_EQ(probed.detector.kind(), Kind::KdeIdle);
    ASSERT_TRUE(compositor_->wait_for_notification());
    EXPECT_EQ(compositor_->notification_timeout(), 1000u);
    const auto bindings = compositor_->seat_bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].seat, 0u);
    EXPECT_EQ(bindings[0].version, 5u);
}

TEST_F(WaylandSourceTest, MissingGlobalsFailTheProbesIdleGlobalFirst) {
    struct Case {
        const char* name;
        CompositorOptions options;
        std::string idle_notify_line;
        std::string kde_idle_line;
    };
    const Case cases[] = {
        {"no seat", {.notifier_version = 1, .seat_versions = {}}, kNoSeat, kNoKdeIdle},
        {"no notifier", {.notifier_version = 0, .seat_versions = {8}}, kNoNotifier, kNoKdeIdle},
        {"neither", {.notifier_version = 0, .seat_versions = {}}, kNoNotifier, kNoKdeIdle},
        {"kde idle without seat", {.notifier_version = 0, .seat_versions = {}, .kde_idle = true}, kNoNotifier,
         kKdeNoSeat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_compositor(c.options);
        const auto probed = probe();
        EXPECT_EQ(probed.log, failed_probe_log(c.idle_notify_line, c.kde_idle_line));
        EXPECT_EQ(probed.detector.kind(), Kind::NoSource);
    }
}

TEST_F(WaylandSourceTest, NoCompositorFailsTheConnects) {
    env_.set("WAYLAND_DISPLAY", "/nonexistent/calmora-wayland-0");
    EXPECT_EQ(probe().log, failed_probe_log(kWaylandConnectFailed, kKdeConnectFailed));
}

TEST_F(WaylandSourceTest, CompositorHangingUpFailsTheRegistries) {
    // A socket that takes each probe's first requests and then closes its
    // connection.
    char directory[] = "/tmp/calmora-hangup-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/wayland-0";
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    std::thread peer([&] {
        for (int probes = 0; probes < 2; ++probes) {
            pollfd p{listener.get(), POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) return;
            UniqueFd client(accept(listener.get(), nullptr, nullptr));
            // get_registry and sync, 12 bytes each: reading them first makes
            // the close a clean end of stream rather than a reset.
            char requests[24];
            size_t got = 0;
            pollfd c{client.get(), POLLIN, 0};
            while (got < sizeof requests && poll(&c, 1, 10000) == 1) {
                const ssize_t n = read(client.get(), requests + got, sizeof requests - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
        }
    });
    env_.set("WAYLAND_DISPLAY", path);
    const auto log = probe().log;
    peer.join();
    unlink(path.c_str());
    rmdir(directory);
    EXPECT_EQ(log, failed_probe_log(kWaylandRegistryFailed, kKdeRegistryFailed));
}

// Each idle protocol, offered alone: both sources read and end alike.
struct IdleProtocol {
    const char* name;
    CompositorOptions options;
    Kind kind;
    std::string source_line;
    std::string failed_line;
};

void PrintTo(const IdleProtocol& p, std::ostream* out) { *out << p.name; }

class EachIdleProtocol : public WaylandSourceTest, public testing::WithParamInterface<IdleProtocol> {
protected:
    Detector idle_detector() { return WaylandSourceTest::idle_detector(GetParam().options, GetParam().kind); }
    void start_compositor() { WaylandSourceTest::start_compositor(GetParam().options); }
};

TEST_P(EachIdleProtocol, ReadingFollowsIdledAndResumed) {
    auto detector = idle_detector();
    EXPECT_EQ(detector.idle_seconds(), 0u);
    compositor_->send_idled();
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() >= 1; }));
    compositor_->send_resumed();
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() == 0; }));
}

TEST_P(EachIdleProtocol, SecondIdledReplacesTheFirstInstant) {
    auto detector = idle_detector();
    compositor_->send_idled();
    ASSERT_TRUE(eventually([&] { return detector.idle_seconds() >= 2; }));
    compositor_->send_idled();
    // Counting from the first instant, the reading could never fall back.
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() == 1; }));
}

// A compositor that goes away leaves no stale reading, nor one of input:
// the thread says why it ended, the idle time goes on by the clock, the
// detector probes again at once, and while nothing works it looks again
// later, taking a compositor that has come back.
TEST_P(EachIdleProtocol, CompositorGoneIsSaidAndTheDetectorProbesAgainUntilOneWorks) {
    start_compositor();
    const size_t before = thread_count();  // with the compositor's thread
    auto detector = probe().detector;
    ASSERT_EQ(detector.kind(), GetParam().kind);
    ASSERT_TRUE(compositor_->wait_for_notification());
    EXPECT_EQ(thread_count(), before + 1);  // the dispatch thread
    compositor_->send_idled();
    uint64_t last = 0;
    ASSERT_TRUE(eventually([&] { return (last = detector.idle_seconds()) >= 1; }));

    const auto log = capture_log([&] {
        compositor_.reset();
        EXPECT_TRUE(eventually([&] { return thread_count() == before - 1; }));
        EXPECT_GE(detector.idle_seconds(), last);
    });
    EXPECT_EQ(detector.kind(), Kind::NoSource);
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(log[0].starts_with("idle: the Wayland compositor connection ended (")) << log[0];
    EXPECT_EQ(log[1], GetParam().failed_line);
    EXPECT_EQ(log[2], kOpening);
    EXPECT_EQ(log.back(), kRetryIn2s);

    // A compositor in the session again is found on a later look.
    start_compositor();
    const auto again = capture_log([&] {
        EXPECT_TRUE(eventually(
            [&] {
                detector.idle_seconds();
                return detector.kind() == GetParam().kind;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(200)));
    });
    EXPECT_TRUE(compositor_->wait_for_notification());
    compositor_->send_idled();
    EXPECT_TRUE(eventually([&] { return detector.idle_seconds() >= 1; }));
    EXPECT_NE(std::ranges::find(again, GetParam().source_line), again.end());
}

TEST_P(EachIdleProtocol, ReleasingTheDetectorLeavesTheThreadRunning) {
    start_compositor();
    const size_t before = thread_count();
    {
        const auto detector = probe().detector;
        ASSERT_TRUE(compositor_->wait_for_notification());
    }
    EXPECT_EQ(thread_count(), before + 1);
    compositor_.reset();
    EXPECT_TRUE(eventually([&] { return thread_count() == before - 1; }));
}

const IdleProtocol kIdleProtocols[] = {
    {"ExtIdleNotify", {}, Kind::Wayland, kWaylandSource, kWaylandFailed},
    {"KdeIdle", {.notifier_version = 0, .kde_idle = true}, Kind::KdeIdle, kKdeSource, kKdeFailed},
};

INSTANTIATE_TEST_SUITE_P(Protocols, EachIdleProtocol, testing::ValuesIn(kIdleProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
