/*
 * Takes an exclusive, non-blocking flock on a file in the data folder and hands the open
 * descriptor to the caller as the lock.
 */
#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "base/outside_text.h"
#include "base/private_dir.h"

namespace calmora {

std::expected<UniqueFd, LockRefusal> lock_data_folder(const std::filesystem::path& data_dir) {
    create_private_dir(data_dir);  // a failure shows up when the file opens
    const auto path = data_dir / "calmora.lock";
    // O_CLOEXEC keeps programs started later from inheriting the descriptor and holding the lock
    // after this process ends.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(LockRefusal{false, shown_path(path) + ": " + std::strerror(errno)});
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // A signal interrupted the call, which says nothing about the lock.
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::unexpected(LockRefusal{true, shown_path(path)});
        return std::unexpected(LockRefusal{false, shown_path(path) + ": " + std::strerror(errno)});
    }
    return fd;
}

}  // namespace calmora
