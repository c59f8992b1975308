#pragma once
// The history window: borderless and resizable like the main window, made
// once, hidden when closed, and asked where to save an export.

#include <filesystem>
#include <optional>
#include <string>

#include "shell/app_window.h"

namespace calmora {

// The window, made hidden if there is none yet. UI thread.
GtkWindow* history_window(WebViews& views, WindowRegistry& windows);

// The desktop's own save dialog (the portal's where there is one) over
// `parent`, proposing `suggested`; nothing when the person cancels. UI thread.
std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& suggested);

}  // namespace calmora
