#pragma once
// The main window: built from its fixed configuration, hidden rather than
// closed, brought back by a second launch, and switched between the full
// view, the compact widget view and the larger history.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "link/messages.h"
#include "shell/app_window.h"

namespace calmora {

// The usual size saved while the widget view or the history is on, in
// physical pixels.
struct PrevMainSize {
    std::mutex mutex;
    std::optional<std::pair<uint32_t, uint32_t>> size;
};

WindowConfig main_window_config();

// Creates and registers the main window, shown unless `hidden`. UI thread.
GtkWindow* create_main_window(WebViews& views, WindowRegistry& registry, bool hidden = false);

// Creates the main window, hidden, as it was in an earlier window process:
// its page loads as a resume, in the view the window was in. UI thread.
GtkWindow* create_main_window_at(WebViews& views, WindowRegistry& registry, PrevMainSize& prev,
                                 const WindowPlace& place);

// Where a window is and how it looks, for the core to keep while no window
// process runs. UI thread.
WindowPlace place_of(GtkWindow* window);

// A close request hides the window; the program keeps running.
void hide_on_close(GtkWindow* window);

// Unminimizes, shows and focuses the main window. UI thread.
void show_main(WindowRegistry& windows, std::string_view reason);

void set_widget_view(WindowRegistry& windows, PrevMainSize& prev, bool enabled);

// Grows the window for the history, or gives it back the size it had.
void set_history_view(WindowRegistry& windows, PrevMainSize& prev, bool enabled);

// Keeps the main window above others, in both views and across hide and
// show, until called with false.
void set_always_on_top(WindowRegistry& windows, bool enabled);

}  // namespace calmora
