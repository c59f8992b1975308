#pragma once
// Where to save a file, asked through the desktop's own save dialog.

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace calmora {

// The desktop's own save dialog (the portal's where there is one) over
// `parent`, proposing `suggested`; nothing when the person cancels. UI thread.
std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& suggested);

}  // namespace calmora
