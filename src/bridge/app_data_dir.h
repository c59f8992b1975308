#pragma once
// The per-user folder that holds the phase log and the settings file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/environment.h"

namespace calmora {

// $HOME, else the password database's home folder.
std::optional<std::filesystem::path> home_dir(const EnvLookup& env = process_env);

// $XDG_DATA_HOME when it is absolute (a relative one is ignored, as the XDG
// rules require), else ~/.local/share; joined with the application id.
std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env = process_env);

}  // namespace calmora
