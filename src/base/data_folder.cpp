/*
 * Works out where the program's data lives and keeps it private to the user. app_data_dir picks
 * the folder from the environment, claim_data_dir checks its owner and tightens its permissions,
 * and phase_log_path names the database inside it. The last two take the result of a folder lookup
 * and hand its error on, so a failure early on reaches the caller as text.
 */
#include "base/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/app_info.h"
#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

std::optional<std::filesystem::path> home_dir(const EnvLookup& env) {
    // An empty HOME counts as unset and falls through to the password database.
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env) {
    // A relative or empty value is ignored, since it would depend on the working directory.
    if (auto data_home = env("XDG_DATA_HOME"); data_home && std::filesystem::path(*data_home).is_absolute()) {
        return std::filesystem::path(*data_home) / kAppId;
    }
    const auto home = home_dir(env);
    if (!home) return std::unexpected("no home folder: HOME is unset and the password database has none");
    return *home / ".local" / "share" / kAppId;
}

namespace {

bool owned_and_open_to_others(const struct stat& info) {
    // 077 covers the group and other bits: 0755 leaves 055, so it is open, while 0700 leaves 0.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) != 0;
}

// The folder to 0700 and each regular file of the user's in it to 0600;
// links are left alone. How many it changed.
int make_private(const std::filesystem::path& dir, const struct stat& info) {
    int changed = 0;
    if (owned_and_open_to_others(info) && ::chmod(dir.c_str(), 0700) == 0) ++changed;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no entries instead of throwing.
    // Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        struct stat file {};
        // lstat looks at a link itself, which then fails S_ISREG; chmod would follow it and change
        // a file elsewhere.
        if (::lstat(entry.path().c_str(), &file) == 0 && S_ISREG(file.st_mode) && owned_and_open_to_others(file) &&
            ::chmod(entry.path().c_str(), 0600) == 0)
            ++changed;
    }
    return changed;
}

}  // namespace

std::expected<std::filesystem::path, std::string> claim_data_dir(
    std::expected<std::filesystem::path, std::string> data_dir) {
    if (!data_dir) return data_dir;
    struct stat info {};
    // Not there yet: it is created private when first needed.
    if (::stat(data_dir->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return data_dir;
    if (info.st_uid != ::geteuid()) {
        logf("data folder: {} belongs to another user — running without stored data", shown_path(*data_dir));
        return std::unexpected("the data folder belongs to another user");
    }
    if (const int changed = make_private(*data_dir, info); changed > 0) {
        logf("data folder: {} was open to other users — made private ({} change(s))", shown_path(*data_dir), changed);
    }
    return data_dir;
}

std::expected<std::filesystem::path, std::string> phase_log_path(
    const std::expected<std::filesystem::path, std::string>& data_dir) {
    if (!data_dir) return std::unexpected(data_dir.error());
    return *data_dir / "calmora.db";
}

}  // namespace calmora
