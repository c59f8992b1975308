#pragma once
// How large a window may be where it is: the size it was made with, no
// larger than the work area of its monitor, so that all of it is on screen
// also at 200 % on a small screen. The choice itself is monitor_choice's
// arithmetic; this reads the monitors and applies it. UI thread.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "shell/monitor_choice.h"

namespace calmora {

// The work areas of the display's monitors, in GDK's logical pixels.
std::vector<Area> work_areas(GdkDisplay* display);

// Where the window is on screen while it is shown; nothing while hidden.
std::optional<Area> shown_area(GtkWindow* window);

// The work area of the monitor the window is on while it is shown, else of
// the one the pointer is on, where a window opens.
std::optional<Area> work_area_of(GtkWindow* window);

// Keeps the size a window is made with, for fit_to.
void keep_made_size(GtkWindow* window, Size size);

// Gives a window of fixed size the size it was made with, no larger than
// `work_area`, and returns that size.
Size fit_to(GtkWindow* window, std::optional<Area> work_area);

// Moves and resizes a window not shown yet to `wanted`, as much of it as
// the work area of the monitor holding its centre holds, moved into that
// work area no further than needed; returns where it put it.
Area place_within_work_area(GtkWindow* window, const Area& wanted);

// Resizes a shown window where it is to `size`, as much of it as the work
// area of its monitor holds, and once the window manager has begun to
// resize it, moves it into that work area where it would reach past it.
void resize_within_work_area(GtkWindow* window, Size size);

}  // namespace calmora
