/*
 * Locates the window program from the path of the running one.
 */
#include "core/window_executable.h"

#include <system_error>

namespace calmora {

namespace {
constexpr const char* kName = "calmora-windows";
}  // namespace

std::filesystem::path window_executable() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto beside = self.parent_path() / kName;
    // The symlink's error is tested first because is_regular_file overwrites it; after a failed
    // read, `beside` would be a bare relative name.
    if (!error && std::filesystem::is_regular_file(beside, error)) return beside;
    // Installed: /usr/bin/calmora and /usr/libexec/calmora/calmora-windows, whatever the prefix.
    return self.parent_path().parent_path() / CALMORA_LIBEXEC_DIR / "calmora" / kName;
}

}  // namespace calmora
