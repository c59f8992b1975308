#pragma once
// Where a window goes and how large it may be: on the monitor the person is
// at, never straddling two, never larger than that monitor's work area.
// Plain arithmetic, so that the choice can be tested with any arrangement of
// monitors; the shell reads the real ones.

#include <optional>
#include <span>

namespace calmora {

struct Point {
    int x = 0, y = 0;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x - x < width && p.y - y < height; }
    bool operator==(const Area&) const = default;
};

// The work area of the monitor holding `pointer`, else of the one holding
// the centre of `window`, else of the first. Nothing without monitors.
std::optional<Area> work_area_at(std::span<const Area> work_areas, std::optional<Point> pointer,
                                 std::optional<Area> window);

// The top-left corner for a window of `width` × `height`: centred in the
// work area of the monitor holding `pointer`, else of the one holding the
// centre of `main_window`, else of the first; kept inside that work area
// from its top-left corner when it is too small. Nothing without monitors.
std::optional<Point> centred_on_monitor(std::span<const Area> work_areas, std::optional<Point> pointer,
                                        std::optional<Area> main_window, int width, int height);

// `wanted`, no wider and no taller than `work_area`: a window that fits
// keeps its size.
Size fitted(Size wanted, const Area& work_area);

// `window` made to fit `work_area` and moved into it no further than needed.
Area kept_within(const Area& window, const Area& work_area);

}  // namespace calmora
