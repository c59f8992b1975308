#include "shell/monitor_choice.h"

#include <algorithm>

namespace calmora {

namespace {

const Area* monitor_at(std::span<const Area> areas, Point p) {
    const auto it = std::ranges::find_if(areas, [&](const Area& a) { return a.contains(p); });
    return it == areas.end() ? nullptr : &*it;
}

int centred(int start, int length, int size) { return start + std::max(0, (length - size) / 2); }

// `start` moved as little as needed for `size` to lie within the span; a
// span of no size, like a work area of none, moves nothing.
int within(int start, int size, int span_start, int span_length) {
    if (span_length <= 0) return start;
    return std::clamp(start, span_start, span_start + std::max(0, span_length - size));
}

// A work area of no size (a monitor that says nothing of itself) limits nothing.
int fitted(int wanted, int room) { return room > 0 ? std::min(wanted, room) : wanted; }

}  // namespace

std::optional<Area> work_area_at(std::span<const Area> work_areas, std::optional<Point> pointer,
                                 std::optional<Area> window) {
    if (work_areas.empty()) return std::nullopt;
    const Area* monitor = pointer ? monitor_at(work_areas, *pointer) : nullptr;
    if (!monitor && window) {
        monitor = monitor_at(work_areas, {window->x + window->width / 2, window->y + window->height / 2});
    }
    return monitor ? *monitor : work_areas.front();
}

std::optional<Point> centred_on_monitor(std::span<const Area> work_areas, std::optional<Point> pointer,
                                        std::optional<Area> main_window, int width, int height) {
    const auto monitor = work_area_at(work_areas, pointer, main_window);
    if (!monitor) return std::nullopt;
    return Point{centred(monitor->x, monitor->width, width), centred(monitor->y, monitor->height, height)};
}

Size fitted(Size wanted, const Area& work_area) {
    return {fitted(wanted.width, work_area.width), fitted(wanted.height, work_area.height)};
}

Area kept_within(const Area& window, const Area& work_area) {
    const Size size = fitted({window.width, window.height}, work_area);
    return {within(window.x, size.width, work_area.x, work_area.width),
            within(window.y, size.height, work_area.y, work_area.height), size.width, size.height};
}

}  // namespace calmora
