/*
 * Describes the system and desktop session for the start-up log. Variables come through the lookup
 * the caller passes in, while the distribution's details are read straight from /etc/os-release.
 * Values from either source are escaped before they enter a line, and whatever is absent gets a
 * placeholder, so the same set of lines comes out on every system.
 */
#include "core/environment.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

#include "base/app_info.h"
#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

// Unset and non-UTF-8 values read as absent.
std::optional<std::string> utf8_var(const EnvLookup& env, const char* name) {
    auto value = env(name);
    if (!value || !g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) return std::nullopt;
    return value;
}

std::string shown(const EnvLookup& env, const char* name) {
    const auto value = utf8_var(env, name);
    return value ? escape_outside_text(*value) : "<unset>";
}

// Needs no UTF-8 check, since the value is tested for presence and not printed.
bool set_and_not_empty(const EnvLookup& env, const char* name) {
    const auto value = env(name);
    return value && !value->empty();
}

constexpr const char* build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

// Keys of /etc/os-release with their quotes removed.
std::map<std::string, std::string> read_os_release() {
    std::map<std::string, std::string> out;
    // If the file cannot be opened, the loop ends at once and the map stays empty, which leaves
    // the callers' fallbacks.
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // Only a matching pair is removed, and the length check keeps a lone quote from counting
        // as both ends. NAME="Some Linux" is stored as Some Linux.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // When a key appears twice, the later line wins.
        out[line.substr(0, eq)] = value;
    }
    return out;
}

std::string os_detail_line() {
    const auto os = read_os_release();
    auto get = [&](const char* key, const char* fallback) {
        const auto it = os.find(key);
        return it != os.end() && !it->second.empty() ? escape_outside_text(it->second) : std::string(fallback);
    };
    // The bitness is this program's pointer size: 8 bytes give 64.
    return log_format("environment: os-detail={} (type={}, edition={}, bitness={}-bit)", get("PRETTY_NAME", "Linux"),
                      get("NAME", "Linux"), get("VARIANT", "<unknown>"), sizeof(void*) * 8);
}

}  // namespace

bool has_autostarted_flag(std::span<const std::string> args) {
    // Matches the whole argument at any position, so --autostarted=1 does not count.
    return std::ranges::find(args, "--autostarted") != args.end();
}

std::string detect_compositor(const EnvLookup& env) {
    // Variables tied to one desktop are tried before the general desktop name, so SWAYSOCK decides
    // even if XDG_CURRENT_DESKTOP says something else.
    if (set_and_not_empty(env, "HYPRLAND_INSTANCE_SIGNATURE")) return "Hyprland";
    if (set_and_not_empty(env, "SWAYSOCK")) return "Sway";
    if (set_and_not_empty(env, "KDE_FULL_SESSION")) return "KWin (KDE)";
    const std::string desktop = utf8_var(env, "XDG_CURRENT_DESKTOP").value_or("");
    std::string upper = desktop;
    // Only ASCII bytes are changed, so multi-byte characters stay intact. The unsigned parameter
    // keeps toupper within its valid range.
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return c < 0x80 ? std::toupper(c) : c; });
    // Searching for a part of the name handles lists: ubuntu:GNOME gives Mutter (GNOME). With
    // several known names, the first test that matches wins, not the first name in the list.
    if (upper.find("KDE") != std::string::npos) return "KWin (KDE)";
    if (upper.find("GNOME") != std::string::npos) return "Mutter (GNOME)";
    if (upper.find("SWAY") != std::string::npos) return "Sway";
    if (upper.find("HYPRLAND") != std::string::npos) return "Hyprland";
    if (!desktop.empty()) return escape_outside_text(desktop);
    return "unknown";
}

std::vector<std::string> environment_lines(bool autostarted, const EnvLookup& env) {
    return {
        log_format("environment: calmora v{} | os=linux arch={} | autostarted={}", kVersion, build_arch(),
                   autostarted ? "true" : "false"),
        os_detail_line(),
        log_format("environment: desktop={} compositor={} session-type={} session-desktop={} desktop-session={}",
                   shown(env, "XDG_CURRENT_DESKTOP"), detect_compositor(env), shown(env, "XDG_SESSION_TYPE"),
                   shown(env, "XDG_SESSION_DESKTOP"), shown(env, "DESKTOP_SESSION")),
        log_format("environment: WAYLAND_DISPLAY={} DISPLAY={} GDK_BACKEND={}", shown(env, "WAYLAND_DISPLAY"),
                   shown(env, "DISPLAY"), shown(env, "GDK_BACKEND")),
    };
}

}  // namespace calmora
