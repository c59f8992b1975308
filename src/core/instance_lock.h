#pragma once
// One running copy per data folder, with or without a session bus: the copy
// that holds the lock on "calmora.lock" in the data folder is the one that
// keeps the phase log. The lock goes with the process, however it ends.

#include <expected>
#include <filesystem>
#include <string>

#include "base/unique_fd.h"

namespace calmora {

struct LockRefusal {
    bool held_by_another;  // false: the lock file itself could not be used
    std::string text;
};

// Creates the data folder when missing. The lock lasts while the result lives.
std::expected<UniqueFd, LockRefusal> lock_data_folder(const std::filesystem::path& data_dir);

}  // namespace calmora
