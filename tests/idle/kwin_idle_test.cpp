// The Wayland idle sources on a real KWin 5.27 (virtual backend), which
// offers both ext-idle-notify and org_kde_kwin_idle. KWin takes
// org_kde_kwin_idle's simulate_user_activity for user activity on the
// seat, which stands in for input here.

#include <gtest/gtest.h>

#include "idle/kde_idle_source.h"
#include "idle/probe.h"
#include "idle/wayland_connection.h"
#include "idle/wayland_source.h"
#include "kde-idle-client-protocol.h"
#include "support/kwin_session.h"

namespace calmora::test {
namespace {

using Kind = Detector::Kind;
using namespace lines;
using namespace std::chrono_literals;

// Tells the compositor of user activity, over a connection of its own.
bool simulate_user_activity() {
    // Returns false when the listing or either global is missing, so that the caller's ASSERT_TRUE
    // stops there instead of waiting for a reset that cannot come.
    const auto listing = list_wayland_globals("test activity");
    if (!listing) return false;
    const auto idle_global = listing->global(org_kde_kwin_idle_interface.name);
    const auto seat_global = listing->global(wl_seat_interface.name);
    if (!idle_global || !seat_global) return false;
    const auto idle =
        bind_global<org_kde_kwin_idle>(listing->registry.get(), *idle_global, org_kde_kwin_idle_interface, 1);
    const auto seat = bind_seat(listing->registry.get(), *seat_global);
    // The activity request belongs to a timeout object, which is made for one seat, so one is
    // created merely to send it.
    const WlProxy<org_kde_kwin_idle_timeout> timeout(org_kde_kwin_idle_get_idle_timeout(idle.get(), seat.get(), 60000));
    org_kde_kwin_idle_timeout_simulate_user_activity(timeout.get());
    const WaylandConnection& connection = listing->connection;
    // Requests sit in the client's buffer until flushed. The round trip sends them and waits for
    // KWin to handle them before the proxies and the connection go away on return.
    return wl_display_roundtrip_queue(connection.display.get(), connection.queue.get()) != -1;
}

class KwinIdleTest : public testing::Test {
protected:
    KwinIdleTest() {
        // Isolation must come first, since it unsets WAYLAND_DISPLAY.
        isolate_probing(env_);
        env_.set("WAYLAND_DISPLAY", kwin_.wayland_display());
    }

    KwinSession kwin_;
    ScopedEnv env_;
};

TEST_F(KwinIdleTest, KwinOffersBothProtocolsAndTheDetectorTakesExtIdleNotify) {
    const auto probed = probe();
    // The whole log is compared: no version 2 line, and no org_kde_kwin_idle line, as probing
    // stops at the first source that works.
    EXPECT_EQ(probed.log, (std::vector<std::string>{kOpening, kWaylandAvailable, kWaylandSource}));
    EXPECT_EQ(probed.detector.kind(), Kind::Wayland);
}

TEST_F(KwinIdleTest, BothSourcesClimbWithoutInputAndUserActivityResetsThem) {
    // Each source is probed directly, because a detector would hold just one of them.
    auto idle_notify = WaylandSource::probe();
    auto kde_idle = KdeIdleSource::probe();
    ASSERT_TRUE(idle_notify && kde_idle);
    const auto both_at_least = [&](uint64_t seconds) {
        return idle_notify->idle_seconds() >= seconds && kde_idle->idle_seconds() >= seconds;
    };
    // Both counts must have climbed first, or the zeros below could be the starting value and not
    // a reset.
    ASSERT_TRUE(eventually([&] { return both_at_least(3); }, kPatience, kStep));
    ASSERT_TRUE(simulate_user_activity());
    // Both must read zero in the same look. Steps of 100 ms are fine enough to catch whole-second
    // counts before they climb again.
    EXPECT_TRUE(eventually([&] { return idle_notify->idle_seconds() == 0 && kde_idle->idle_seconds() == 0; }, kPatience,
                           kStep));
    EXPECT_TRUE(eventually([&] { return both_at_least(2); }, kPatience, kStep));
}

}  // namespace
}  // namespace calmora::test
