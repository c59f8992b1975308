#include "db/database_files.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

// What SQLite must not be given, in words; null for a regular file.
const char* odd_kind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a directory";
    return "something else";
}

// Follows links: what SQLite would open is what counts. A file that cannot
// be looked at is left to SQLite, whose error says why.
std::expected<void, std::string> check_one(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    const char* kind = odd_kind(info.st_mode);
    if (!kind) return {};
    return std::unexpected(
        log_format("{} is {}, not a regular file", shown_path(std::filesystem::path(file).filename()), kind));
}

}  // namespace

std::expected<void, std::string> check_database_files(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (auto checked = check_one(path + suffix); !checked) return checked;
    }
    return {};
}

bool has_journal_contents(const std::string& path) {
    for (const char* suffix : {"-journal", "-wal"}) {
        struct stat info {};
        if (::stat((path + suffix).c_str(), &info) == 0 && info.st_size > 0) return true;
    }
    return false;
}

}  // namespace calmora
