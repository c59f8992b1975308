#pragma once

#include <filesystem>

namespace calmora {

// The folder holding the hicolor theme with Calmora's tray icons: the
// build's own beside the executable, else the installed one
// (<prefix>/share/icons for <prefix>/bin/calmora).
std::filesystem::path icon_theme_dir();

}  // namespace calmora
