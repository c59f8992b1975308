#pragma once

#include <gio/gio.h>

#include <filesystem>

#include "base/gobject_ptr.h"

namespace calmora {

// The folder holding the hicolor theme with Calmora's tray icons: the
// build's own beside the executable, else the installed one
// (<prefix>/share/icons for <prefix>/bin/calmora).
std::filesystem::path icon_theme_dir();

// Calmora's own icon as a 48-pixel PNG: the build's or the installed one;
// empty when neither is there. Notification servers that look names up
// only in a few folders of their own (dunst) show a file.
std::filesystem::path app_icon_file();

// That icon as notifications take it: the file, else the name in the theme.
GObjectPtr<GIcon> app_icon();

}  // namespace calmora
