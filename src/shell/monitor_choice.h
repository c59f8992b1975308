#pragma once
// Where a notice window opens: centred on the monitor the person is at,
// never straddling two. Plain arithmetic, so that the choice can be tested
// with any arrangement of monitors; the shell reads the real ones.

#include <optional>
#include <span>

namespace calmora {

struct Point {
    int x = 0, y = 0;
};

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x - x < width && p.y - y < height; }
};

// The top-left corner for a window of `width` × `height`: centred in the
// work area of the monitor holding `pointer`, else of the one holding the
// centre of `main_window`, else of the first; kept inside that work area
// from its top-left corner when it is too small. Nothing without monitors.
std::optional<Point> centred_on_monitor(std::span<const Area> work_areas, std::optional<Point> pointer,
                                        std::optional<Area> main_window, int width, int height);

}  // namespace calmora
