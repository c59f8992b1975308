#pragma once
// The break window and the unsupported-system notice: borderless, fixed in
// size and above other windows. Made once, hidden, and shown by the caller,
// centred where the person is; shown again, not made again, while they exist.

#include "shell/app_window.h"

namespace calmora {

// The window, made if there is none yet. UI thread.
GtkWindow* alert_window(WebViews& views, WindowRegistry& windows);
GtkWindow* unsupported_window(WebViews& views, WindowRegistry& windows);

// Moves `notice` to the centre of the monitor the person is at: the one with
// the pointer, else the one with the `main` window shown (null: none), at
// its size as made or as much of it as that monitor's work area holds.
// Where the desktop places windows itself (Wayland), it decides. UI thread.
void centre_where_the_person_is(GtkWindow* notice, GtkWindow* main);

}  // namespace calmora
