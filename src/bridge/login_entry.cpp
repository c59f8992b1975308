#include "bridge/login_entry.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/app_info.h"
#include "base/control_chars.h"
#include "base/outside_text.h"
#include "base/write_atomically.h"

namespace calmora {

namespace {

// The Exec value for one argument: as written when nothing in it is
// reserved, otherwise double-quoted with `"`, `` ` ``, `$` and `\` escaped.
// Backslashes are then escaped once more as the file's string syntax requires,
// and `%` is doubled so that it is not read as a field code.
std::string exec_argument(std::string_view path) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (path.find_first_of(kReserved) == std::string_view::npos) {
        quoted = path;
    } else {
        quoted = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

bool is_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string system_error(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<std::string, std::string> login_entry_content(std::string_view program_path) {
    if (has_control_char(program_path)) {
        return std::unexpected("program path contains control characters");
    }
    // The entry is UTF-8 text: a path that is not could not be read back.
    if (!g_utf8_validate(program_path.data(), static_cast<gssize>(program_path.size()), nullptr)) {
        return std::unexpected("program path is not valid UTF-8");
    }
    const std::string name(kProductName);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + name + "\n"
           "Comment=" + name + "startup script\n"
           "Exec=" + exec_argument(program_path) + " --autostarted\n"
           "StartupNotify=false\n"
           "Terminal=false";
}

std::filesystem::path login_entry_path(const std::filesystem::path& home) {
    return home / ".config" / "autostart" / (std::string(kProductName) + ".desktop");
}

// An entry that could not start the program would fail at every login
// without a word: a relative path, a deleted or non-executable file.
std::expected<void, std::string> check_program(std::string_view program_path) {
    const std::filesystem::path program(program_path);
    struct stat st {};
    if (!program.is_absolute()) return std::unexpected("the program path is not absolute");
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        return std::unexpected("the program is not an executable file");
    }
    return {};
}

std::expected<void, std::string> enable_login_entry(const std::filesystem::path& home,
                                                    std::string_view program_path) {
    if (auto usable = check_program(program_path); !usable) {
        return std::unexpected(usable.error() + ": " + shown_path(program_path) +
                               " — the login entry is left as it was");
    }
    auto content = login_entry_content(program_path);
    if (!content) return std::unexpected(content.error());
    const auto entry = login_entry_path(home);
    const auto folder = entry.parent_path();
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return std::unexpected(system_error("could not create", folder));
    }
    // The desktop's file, not the person's data: the usual mode.
    return write_atomically(entry, *content, 0666);
}

std::expected<void, std::string> disable_login_entry(const std::filesystem::path& home) {
    const auto entry = login_entry_path(home);
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(system_error("could not remove", entry));
    }
    return {};
}

bool is_login_entry_enabled(const std::filesystem::path& home) {
    struct stat st;
    return ::lstat(login_entry_path(home).c_str(), &st) == 0;
}

std::filesystem::path running_program() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

std::string login_program_path(const EnvLookup& env, const std::filesystem::path& running) {
    const auto appimage = env("APPIMAGE");
    const auto appdir = env("APPDIR");
    if (appimage && !appimage->empty() && appdir && !appdir->empty() && is_inside(running, *appdir)) {
        return *appimage;
    }
    constexpr std::string_view kDeleted = " (deleted)";
    std::string path = running.string();
    if (path.ends_with(kDeleted)) {
        std::string replaced = path.substr(0, path.size() - kDeleted.size());
        std::error_code ignored;
        if (std::filesystem::is_regular_file(replaced, ignored)) return replaced;
    }
    return path;
}

}  // namespace calmora
