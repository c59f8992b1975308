/*
 * Checks for root before it creates the folder, then runs the mount command; an empty result means
 * success, a string says why not.
 */
#include "app/tmpfs_mount.h"

#include <unistd.h>

#include "support/child_process.h"

namespace calmora::test {

std::optional<std::string> mount_tmpfs(const std::filesystem::path& mount_point) {
    if (::geteuid() != 0) return "mounting a file system takes root";
    std::filesystem::create_directories(mount_point);
    if (run_command({"mount", "-t", "tmpfs", "tmpfs", mount_point.string()}) != 0)
        return "no tmpfs can be mounted here";
    return std::nullopt;
}

}  // namespace calmora::test
