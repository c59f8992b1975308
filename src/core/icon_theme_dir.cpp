/*
 * Finds icons relative to the running executable, trying the build folder's layout before the
 * installed one.
 */
#include "core/icon_theme_dir.h"

#include <string>
#include <system_error>

#include "base/app_info.h"

namespace calmora {

namespace {

std::filesystem::path own_executable() {
    std::error_code error;
    // A failed read gives an empty path rather than an exception; callers test for that.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

std::filesystem::path icon_theme_dir() {
    const auto self = own_executable();
    const auto built = self.parent_path() / "data" / "icons";
    std::error_code error;
    // Without the empty check, a failed read would leave a path relative to the working directory.
    // The theme's parent folder is returned, not "hicolor" itself.
    if (!self.empty() && std::filesystem::is_directory(built / "hicolor", error)) return built;
    return self.parent_path().parent_path() / "share" / "icons";
}

std::filesystem::path app_icon_file() {
    const auto self = own_executable();
    const std::string name = std::string(kAppId) + ".png";
    std::error_code error;
    // The build keeps this PNG directly in "48x48", while the installed theme adds "hicolor" and
    // "apps".
    for (const auto& file : {self.parent_path() / "data" / "icons" / "48x48" / name,
                             self.parent_path().parent_path() / "share" / "icons" / "hicolor" / "48x48" / "apps" / name})
        if (!self.empty() && std::filesystem::is_regular_file(file, error)) return file;
    return {};
}

GObjectPtr<GIcon> app_icon() {
    const auto file = app_icon_file();
    if (file.empty()) return GObjectPtr<GIcon>(g_themed_icon_new(std::string(kAppId).c_str()));
    GObjectPtr<GFile> png(g_file_new_for_path(file.c_str()));
    return GObjectPtr<GIcon>(g_file_icon_new(png.get()));
}

}  // namespace calmora
