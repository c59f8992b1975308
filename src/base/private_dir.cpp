#include "base/private_dir.h"

#include <sys/stat.h>

#include <cerrno>

namespace calmora {

std::error_code create_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return {};
    std::filesystem::create_directories(dir.parent_path(), error);
    if (error) return error;
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    const int failure = errno;
    // Made meanwhile by another process is fine; a file in its place is not.
    if (failure == EEXIST && std::filesystem::is_directory(dir, error)) return {};
    return {failure == EEXIST ? ENOTDIR : failure, std::generic_category()};
}

}  // namespace calmora
