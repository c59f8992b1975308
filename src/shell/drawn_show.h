#pragma once
// A hidden window whose page is loading is shown only once the page has
// drawn, so that it never appears empty for a few frames. WebKit paints no
// page in a hidden window, so the page loads in an offscreen window of the
// same size and moves into its own window once it has drawn there; a page
// that does not answer within a bound moves all the same.

#include <gtk/gtk.h>

#include <functional>

namespace calmora {

// The hidden window's page has just been given to it and is loading. UI thread.
void load_page_offscreen(GtkWindow* window);

// Runs `show` at once unless the window's page is loading, else once it
// has drawn; shows asked for while loading all run then, in order. UI thread.
void show_when_drawn(GtkWindow* window, std::function<void()> show);

// Whether the window's page is loading off screen. UI thread.
bool page_loading(GtkWindow* window);

}  // namespace calmora
