/*
 * Drops what each write took from the front of the view until nothing is left; empty data succeeds
 * without a write.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace calmora {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const auto n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace calmora
