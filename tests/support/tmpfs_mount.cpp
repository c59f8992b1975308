/*
 * Mounts and unmounts a tmpfs by running the system's mount and umount commands. The stored path
 * doubles as the record that there is something to unmount: it moves along with the object, and
 * the destructor acts on it when it isn't empty.
 */
#include "support/tmpfs_mount.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "base/unique_fd.h"
#include "support/child_process.h"

namespace calmora::test {

std::expected<TmpfsMount, std::string> TmpfsMount::mount(const std::filesystem::path& mount_point,
                                                         std::size_t size_bytes) {
    if (::geteuid() != 0) return std::unexpected("mounting a file system takes root");
    std::filesystem::create_directories(mount_point);
    std::vector<std::string> command{"mount", "-t", "tmpfs"};
    if (size_bytes > 0) command.insert(command.end(), {"-o", "size=" + std::to_string(size_bytes)});
    command.insert(command.end(), {"tmpfs", mount_point.string()});
    if (run_command(command) != 0) return std::unexpected("no tmpfs can be mounted here");
    return TmpfsMount(mount_point);
}

// A plain move leaves the source path unspecified, so the exchange empties it; otherwise both
// destructors could unmount.
TmpfsMount::TmpfsMount(TmpfsMount&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TmpfsMount::~TmpfsMount() {
    // -l detaches the mount at once, even while files in it are still open.
    if (!path_.empty()) run_command({"umount", "-l", path_.string()});
}

bool TmpfsMount::make_read_only() { return run_command({"mount", "-o", "remount,ro", path_.string()}) == 0; }

void fill_disk(const std::filesystem::path& folder) {
    const UniqueFd fd(::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const std::string block(4096, 'x');
    while (fd && ::write(fd.get(), block.data(), block.size()) > 0) {
    }
}

}  // namespace calmora::test
