#pragma once
// Where the window process's executable is.

#include <filesystem>

namespace calmora {

// Beside the core's own executable when it is there (a build folder), else
// in the library-executables folder of the prefix the core is installed in.
std::filesystem::path window_executable();

}  // namespace calmora
