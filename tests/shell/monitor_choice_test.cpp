// Where a notice window opens, for arrangements of monitors no test X
// server offers: two side by side with a panel, one above the other.

#include "shell/monitor_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace calmora {
namespace {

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
        ASSERT_EQ(at.has_value(), c.expected.has_value());
        EXPECT_EQ(at->x, c.expected->x);
        EXPECT_EQ(at->y, c.expected->y);
    }
    EXPECT_FALSE(centred_on_monitor({}, Point{0, 0}, std::nullopt, 840, 680));
}

}  // namespace
}  // namespace calmora
