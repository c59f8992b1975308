#include "core/icon_theme_dir.h"

#include <system_error>

namespace calmora {

std::filesystem::path icon_theme_dir() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto built = self.parent_path() / "data" / "icons";
    if (!error && std::filesystem::is_directory(built / "hicolor", error)) return built;
    return self.parent_path().parent_path() / "share" / "icons";
}

}  // namespace calmora
