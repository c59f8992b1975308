#pragma once
// The per-user folder that holds the phase log and the settings file. The
// program works it out once, at start-up.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/process_env.h"

namespace calmora {

// $HOME, else the password database's home folder.
std::optional<std::filesystem::path> home_dir(const EnvLookup& env = process_env);

// $XDG_DATA_HOME when it is absolute (a relative one is ignored, as the XDG
// rules require), else ~/.local/share; joined with the application id.
std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env = process_env);

// The data folder as the program may use it, worked out at start-up. One
// that belongs to another user (a link to someone else's folder, say) is
// refused: the program then runs without stored data. One that an earlier
// version left open to others is made private again, with every file of
// the user's in it. Logs what it refused or changed.
std::expected<std::filesystem::path, std::string> claim_data_dir(
    std::expected<std::filesystem::path, std::string> data_dir);

// The phase log, "calmora.db" in the data folder; the folder's error when
// there is none.
std::expected<std::filesystem::path, std::string> phase_log_path(
    const std::expected<std::filesystem::path, std::string>& data_dir);

}  // namespace calmora
