/*
 * Opens the path without waiting, checks the type on the open descriptor and then reads in chunks
 * until the end of the file or one byte past the limit.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace calmora {

std::expected<std::optional<std::string>, std::string> read_regular_file(const std::filesystem::path& path,
                                                                         std::size_t limit) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd && errno == ENOENT) return std::nullopt;
    if (!fd) return std::unexpected(std::strerror(errno));
    struct stat info {};
    // Asked of the descriptor, not the path, so the file checked is the file read even if the path
    // is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
    std::string text;
    char buffer[4096];
    while (text.size() <= limit) {
        // With a limit of 5000, the reads ask for at most 4096 and then 905 bytes, 5001 in all.
        const auto n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit + 1 - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace calmora
