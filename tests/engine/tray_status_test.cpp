/*
 * Checks how tray_status() words an overtime snapshot for a given moment. The time is passed in
 * and the zone is fixed, so the expected clock times do not depend on the machine.
 */
#include "engine/tray_status.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace calmora {
namespace {

constexpr int64_t k17th1400 = 1797512400;  // Berlin time, as Unix seconds

// on_break stays false, so the snapshot reads as overtime; 180 seconds give the "3 min" in the
// title.
Snapshot overtime_of(uint64_t secs) {
    Snapshot snap;
    snap.phase = Phase::Break;
    snap.overtime = secs;
    return snap;
}

// What the tooltip says under its title: the pause and the postponement,
// each while it lasts, in the 24-hour time the pause uses.
TEST(TrayStatus, TheTooltipSaysUntilWhenABreakIsPostponedAndPaused) {
    test::TimeZone zone("Europe/Berlin");
    const int64_t now = k17th1400;
    auto postponed = overtime_of(180);
    // The extra 30 seconds show that the time is cut to the minute: 14:10:30 reads 14:10.
    postponed.postponed_until = now + 600 + 30;
    auto both = postponed;
    both.paused_until = now + 1800;
    auto run_out = postponed;
    // Ending exactly now already counts as over, so no line is shown.
    run_out.postponed_until = now;
    auto past_midnight = postponed;
    // Ten hours and five minutes after 14:00 is 00:05 the next day, which needs the word
    // "tomorrow".
    past_midnight.postponed_until = now + 10 * 3600 + 300;
    const struct {
        const char* what;
        Snapshot snap;
        std::string title, details;
    } cases[] = {
        {"nothing held", overtime_of(180), "Overtime — 3 min", ""},
        {"postponed", postponed, "Overtime — 3 min", "Break postponed until 14:10"},
        {"postponed and paused", both, "Overtime — 3 min",
         "Reminders paused until 14:30\nBreak postponed until 14:10"},
        {"a postponement run out", run_out, "Overtime — 3 min", ""},
        {"a postponement past midnight", past_midnight, "Overtime — 3 min", "Break postponed until tomorrow 00:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto status = tray_status(c.snap, now);
        EXPECT_EQ(status.title, c.title);
        EXPECT_EQ(status.details(), c.details);
        EXPECT_EQ(status.icon_name, "calmora-overtime-symbolic");
    }
}

}  // namespace
}  // namespace calmora
