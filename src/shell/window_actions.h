#pragma once
// What a page may do to its own window: hide, minimize, close, maximize,
// and move or resize it by a drag that starts where the pointer is. UI thread.

#include <gtk/gtk.h>

#include <optional>

#include "link/window_acts.h"
#include "shell/monitor_choice.h"

namespace calmora {

// Where the pointer is on the screen now; nothing without one.
std::optional<Point> pointer_position(GdkDisplay* display);

void act_on_window(GtkWindow* window, WindowAction action);
void start_resize_drag(GtkWindow* window, ResizeEdge edge);

}  // namespace calmora
