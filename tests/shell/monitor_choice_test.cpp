// Where a notice window opens, for arrangements of monitors no test X
// server offers: two side by side with a panel, one above the other; and
// how large a window may be on a monitor, at 200 % a laptop's 960 × 540.

#include "shell/monitor_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace calmora {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in calmora beside the type;
// in the unnamed namespace below it would not be found.
void PrintTo(const Area& a, std::ostream* out) {
    *out << a.width << "×" << a.height << " at " << a.x << "," << a.y;
}

namespace {

// The pointer's monitor comes first, then the main window's, then the first in the list. On the
// second monitor an 840 × 680 window lands at 1920 + (2560 - 840) / 2 = 2780 and 32 + (1408 - 680)
// / 2 = 396. A window larger than the area would get a negative margin, so it starts at the area's
// corner.
TEST(MonitorChoice, CentredOnTheMonitorThePersonIsAt) {
    // Side by side, the second with a 32-pixel panel on top; a third above the first.
    const std::vector<Area> areas{{0, 0, 1920, 1080}, {1920, 32, 2560, 1408}, {0, -900, 1600, 900}};
    const Area main_on_second{2500, 300, 460, 600};
    const struct {
        const char* name;
        std::optional<Point> pointer;
        std::optional<Area> main;
        int width, height;
        std::optional<Point> expected;
    } cases[] = {
        {"the pointer on the first", Point{100, 100}, main_on_second, 840, 680, Point{540, 200}},
        {"the pointer on the second, below its panel", Point{3000, 700}, std::nullopt, 840, 680, Point{2780, 396}},
        {"the pointer on the one above", Point{10, -10}, std::nullopt, 840, 680, Point{380, -790}},
        {"no pointer: the main window's", std::nullopt, main_on_second, 840, 680, Point{2780, 396}},
        {"a pointer between monitors: the main window's", Point{-5, 2000}, main_on_second, 840, 680,
         Point{2780, 396}},
        {"neither: the first", std::nullopt, std::nullopt, 840, 680, Point{540, 200}},
        {"too large: from the work area's corner", Point{3000, 700}, std::nullopt, 3000, 2000, Point{1920, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = centred_on_monitor(areas, c.pointer, c.main, c.width, c.height);
        // Stops the test before the lines below dereference an empty optional.
        ASSERT_EQ(at.has_value(), c.expected.has_value());
        EXPECT_EQ(at->x, c.expected->x);
        EXPECT_EQ(at->y, c.expected->y);
    }
    EXPECT_FALSE(centred_on_monitor({}, Point{0, 0}, std::nullopt, 840, 680));
}

// The size is cut to the work area first, and the position then moves only as far as needed. At x
// 400 a width of 760 would end at 1160, past 960, so x becomes 960 - 760 = 200. A height of 680 is
// cut to 540, which leaves only y 0. An empty work area limits nothing.
TEST(MonitorChoice, AWindowIsNoLargerThanTheWorkArea) {
    const Area laptop{0, 0, 960, 540};
    const Area with_panels{1920, 32, 1280, 720};  // a second monitor, a panel on top
    const struct {
        const char* name;
        Area window, work_area, expected;
    } cases[] = {
        {"fits: as it is", {100, 0, 840, 400}, laptop, {100, 0, 840, 400}},
        {"taller: as tall as the work area, moved up", {60, 40, 840, 680}, laptop, {60, 0, 840, 540}},
        {"both too big: the work area", {0, 0, 1680, 1360}, laptop, {0, 0, 960, 540}},
        {"past the right edge: moved left", {400, 100, 760, 400}, laptop, {200, 100, 760, 400}},
        {"work area offset: below its panel", {1900, 0, 760, 680}, with_panels, {1920, 32, 760, 680}},
        {"work area offset: too tall for it", {2000, 300, 760, 800}, with_panels, {2000, 32, 760, 720}},
        {"a work area of no size: kept as it is", {10, 20, 840, 680}, {0, 0, 0, 0}, {10, 20, 840, 680}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kept_within(c.window, c.work_area), c.expected);
        // The size worked out alone must agree with the size kept_within gives, the empty work
        // area included.
        EXPECT_EQ(fitted({c.window.width, c.window.height}, c.work_area),
                  (Size{c.expected.width, c.expected.height}));
    }
}

// The window at 1200,100 lies wholly on the second monitor, yet a pointer on the first one wins
// over it. A window at x -2000 ends at -1540, on no monitor, and falls back to the first.
TEST(MonitorChoice, TheWorkAreaOfTheMonitorTheWindowIsOn) {
    const std::vector<Area> areas{{0, 0, 960, 540}, {960, 32, 1280, 688}};
    EXPECT_EQ(work_area_at(areas, std::nullopt, Area{1200, 100, 460, 600}), areas[1]);
    EXPECT_EQ(work_area_at(areas, Point{10, 10}, Area{1200, 100, 460, 600}), areas[0]);
    EXPECT_EQ(work_area_at(areas, std::nullopt, Area{-2000, 0, 460, 600}), areas[0]);
    EXPECT_FALSE(work_area_at({}, Point{0, 0}, std::nullopt));
}

}  // namespace
}  // namespace calmora
