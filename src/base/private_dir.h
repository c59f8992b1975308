#pragma once
// The data folder holds a record of when the person was at the computer:
// when the program creates it, only its owner may look inside.

#include <filesystem>
#include <system_error>

namespace calmora {

// Creates `dir` with mode 0700, and any missing parents as usual. A folder
// that exists already keeps its mode.
std::error_code create_private_dir(const std::filesystem::path& dir);

}  // namespace calmora
