/*
 * Writes the content to a temporary file beside the target, syncs it and renames it over the
 * target; a failure after creation removes the temporary file and returns the reason.
 */
#include "base/write_atomically.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace calmora {

namespace {

std::string system_error(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> write_atomically(const std::filesystem::path& target, std::string_view content,
                                                  mode_t mode) {
    // Hidden, so a temporary file left by a crash does not look like a real one.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // Fills in the X's inside temp itself, so from here on temp names the file really created.
    UniqueFd fd(g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, mode));
    if (!fd) return std::unexpected(system_error("could not create", temp));
    // Synced before the rename, or a crash could leave the new name on a file whose content never
    // reached the disk.
    if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
        // Built before the close and unlink, which may change errno.
        auto error = system_error("could not write", temp);
        fd.reset();
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    fd.reset();
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        auto error = system_error("could not replace", target);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace calmora
