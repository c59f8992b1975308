#include "shell/monitor_choice.h"

#include <algorithm>

namespace calmora {

namespace {

const Area* monitor_at(std::span<const Area> areas, Point p) {
    const auto it = std::ranges::find_if(areas, [&](const Area& a) { return a.contains(p); });
    return it == areas.end() ? nullptr : &*it;
}

int centred(int start, int length, int size) { return start + std::max(0, (length - size) / 2); }

}  // namespace

std::optional<Point> centred_on_monitor(std::span<const Area> work_areas, std::optional<Point> pointer,
                                        std::optional<Area> main_window, int width, int height) {
    if (work_areas.empty()) return std::nullopt;
    const Area* monitor = pointer ? monitor_at(work_areas, *pointer) : nullptr;
    if (!monitor && main_window) {
        monitor = monitor_at(work_areas,
                             {main_window->x + main_window->width / 2, main_window->y + main_window->height / 2});
    }
    if (!monitor) monitor = &work_areas.front();
    return Point{centred(monitor->x, monitor->width, width), centred(monitor->y, monitor->height, height)};
}

}  // namespace calmora
