#pragma once
// On a compositor with wlr-layer-shell, a window that must be seen (the
// break window, the notice) becomes a surface in the overlay layer:
// centred on its output and above every window, which no Wayland toplevel
// can ask for.

#include <gtk/gtk.h>

namespace calmora {

// Before the window is realised. Returns false, and leaves the window as it
// is, where the display offers no layers.
bool lift_into_overlay(GtkWindow* window);

bool in_overlay(GtkWindow* window);

}  // namespace calmora
