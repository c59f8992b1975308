#include "base/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include "base/app_info.h"

namespace calmora {

std::optional<std::filesystem::path> home_dir(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env) {
    if (auto data_home = env("XDG_DATA_HOME"); data_home && std::filesystem::path(*data_home).is_absolute()) {
        return std::filesystem::path(*data_home) / kAppId;
    }
    const auto home = home_dir(env);
    if (!home) return std::unexpected("no home folder: HOME is unset and the password database has none");
    return *home / ".local" / "share" / kAppId;
}

std::expected<std::filesystem::path, std::string> phase_log_path(
    const std::expected<std::filesystem::path, std::string>& data_dir) {
    if (!data_dir) return std::unexpected(data_dir.error());
    return *data_dir / "calmora.db";
}

}  // namespace calmora
