#pragma once
// A borderless window holding one web view with one of the program's pages.

#include <gtk/gtk.h>

#include <string>

#include "shell/web_views.h"
#include "shell/window_registry.h"

namespace calmora {

struct WindowConfig {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    bool resizable = true;
    bool keep_above = false;
    bool overlay = false;  // above every window where the compositor offers layers
    bool shown = true;
};

// Creates and registers the window, and shows it unless told not to;
// `query` (without "?") goes with its page's first load. Its size is the
// configured one where the work area of the pointer's monitor holds it, and
// as much as that work area holds where it does not. UI thread.
GtkWindow* create_app_window(const WindowConfig& config, WebViews& views, WindowRegistry& registry,
                             const std::string& query = "");

// The window of `config.label`, made (and `created_line` logged) if there
// is none yet. UI thread.
GtkWindow* find_or_create_window(const WindowConfig& config, WebViews& views, WindowRegistry& registry,
                                 const char* created_line);

// Puts a web view with the window's own page back into a window whose view
// was taken out: the page loads as a resume. UI thread.
void restore_page(GtkWindow* window, WebViews& views);

// No larger than the work area of the window's monitor, like the window.
void set_min_size(GtkWindow* window, int width, int height);

}  // namespace calmora
