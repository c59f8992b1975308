#pragma once
// The login entry "Calmora.desktop" in ~/.config/autostart, which starts the
// program with "--autostarted" when the user logs in.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/process_env.h"

namespace calmora {

// The eight lines of the entry; refuses a path holding control characters.
std::expected<std::string, std::string> login_entry_content(std::string_view program_path);

std::filesystem::path login_entry_path(const std::filesystem::path& home);

// Writes the entry atomically, creating the autostart folder (not its
// parents). Refused, leaving any entry as it was, unless `program_path` is
// an absolute path to an executable file.
std::expected<void, std::string> enable_login_entry(const std::filesystem::path& home,
                                                    std::string_view program_path);

// Removes the entry if there is one.
std::expected<void, std::string> disable_login_entry(const std::filesystem::path& home);

bool is_login_entry_enabled(const std::filesystem::path& home);

// The running program file, as /proc/self/exe names it.
std::filesystem::path running_program();

// $APPIMAGE when this program runs from that AppImage ($APPDIR is set and
// `running` lies inside it: the variable also reaches every program an
// AppImage starts), else `running`. After an upgrade replaced the running
// file, `running` ends in " (deleted)": the file now at that path is named.
std::string login_program_path(const EnvLookup& env, const std::filesystem::path& running = running_program());

}  // namespace calmora
