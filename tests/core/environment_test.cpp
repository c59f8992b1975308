/*
 * Checks what the program says in its log about the desktop it runs on, and how it recognises a
 * start at login. Environment variables are read through a lookup function, so the tests supply
 * maps in place of the real environment. The same lookup feeds the compositor's name and the four
 * log lines, where odd bytes in a value must be dropped or escaped.
 */
#include "core/environment.h"

#include <gtest/gtest.h>

#include <map>

#include "base/app_info.h"

namespace calmora {
namespace {

using Vars = std::map<std::string, std::string>;

// The map is captured by copy because callers pass temporaries that may be gone when the function
// is called. A missing name gives nullopt and a variable set to nothing gives an empty string, so
// the tests can tell the two apart.
EnvLookup lookup(const Vars& vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Environment, CompositorRules) {
    // Rows with two variables fix the order of precedence: Hyprland's signature, then SWAYSOCK,
    // then KDE_FULL_SESSION, then XDG_CURRENT_DESKTOP. An empty value counts as unset, so the
    // second row falls through to GNOME. The desktop name is matched without regard to case and
    // within a colon-separated list; one that matches nothing, such as XFCE, is given as it is.
    // The byte \xff is not valid UTF-8, which makes the value unknown.
    const struct {
        Vars vars;
        const char* compositor;
    } cases[] = {
        {{}, "unknown"},
        {{{"HYPRLAND_INSTANCE_SIGNATURE", ""}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, "Mutter (GNOME)"},
        {{{"HYPRLAND_INSTANCE_SIGNATURE", "x"}, {"SWAYSOCK", "y"}}, "Hyprland"},
        {{{"SWAYSOCK", "/run/sway"}, {"KDE_FULL_SESSION", "true"}}, "Sway"},
        {{{"KDE_FULL_SESSION", "true"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, "KWin (KDE)"},
        {{{"XDG_CURRENT_DESKTOP", "sway"}}, "Sway"},
        {{{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}, "Mutter (GNOME)"},
        {{{"XDG_CURRENT_DESKTOP", "kde"}}, "KWin (KDE)"},
        {{{"XDG_CURRENT_DESKTOP", "hyprland"}}, "Hyprland"},
        {{{"XDG_CURRENT_DESKTOP", "XFCE"}}, "XFCE"},
        {{{"XDG_CURRENT_DESKTOP", ""}}, "unknown"},
        {{{"XDG_CURRENT_DESKTOP", "GNOME\xff"}}, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_compositor(lookup(c.vars)), c.compositor) << testing::PrintToString(c.vars);
    }
}

TEST(Environment, FourLinesWithUnsetValues) {
    // "bad\xc3" ends in the first byte of an unfinished UTF-8 sequence, so the last line must show
    // WAYLAND_DISPLAY as <unset>, just like GDK_BACKEND, which is missing.
    const auto lines = environment_lines(true, lookup({{"XDG_CURRENT_DESKTOP", "XFCE"},
                                                       {"XDG_SESSION_TYPE", "x11"},
                                                       {"DISPLAY", ":0"},
                                                       {"WAYLAND_DISPLAY", "bad\xc3"}}));
    ASSERT_EQ(lines.size(), 4u);
    // The system and architecture are written out here, so this expectation holds only for an
    // x86_64 Linux build.
    EXPECT_EQ(lines[0], "environment: calmora v" + std::string(kVersion) + " | os=linux arch=x86_64 | autostarted=true");
    // The details of the system differ between machines, so only the fixed parts of this line are
    // checked.
    EXPECT_TRUE(lines[1].starts_with("environment: os-detail=")) << lines[1];
    EXPECT_NE(lines[1].find(" (type="), std::string::npos);
    EXPECT_NE(lines[1].find(", edition="), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(", bitness=64-bit)")) << lines[1];
    EXPECT_EQ(lines[2],
              "environment: desktop=XFCE compositor=XFCE session-type=x11 session-desktop=<unset> "
              "desktop-session=<unset>");
    EXPECT_EQ(lines[3], "environment: WAYLAND_DISPLAY=<unset> DISPLAY=:0 GDK_BACKEND=<unset>");
    EXPECT_TRUE(environment_lines(false, lookup({}))[0].ends_with(" | autostarted=false"));
}

TEST(Environment, AutostartedFlagMustMatchExactly) {
    using Args = std::vector<std::string>;
    // The flag counts in any position, even the first, where the program's name usually stands.
    EXPECT_TRUE(has_autostarted_flag(Args{"calmora", "x", "--autostarted"}));
    EXPECT_TRUE(has_autostarted_flag(Args{"--autostarted"}));
    EXPECT_FALSE(has_autostarted_flag(Args{"calmora", "--autostarted=1"}));
    EXPECT_FALSE(has_autostarted_flag(Args{"calmora", "--Autostarted"}));
}

// Values from outside cannot forge a log line or reach the terminal.
TEST(Environment, OutsideValuesAreEscaped) {
    // One value holds a line break followed by what looks like a log entry, the other an escape
    // byte that starts a terminal command.
    const auto lines = environment_lines(false, lookup({{"XDG_CURRENT_DESKTOP", "X\n[2026-12-16] [calmora] forged"},
                                                        {"DISPLAY", ":0\x1b[2J"}}));
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
    // The value is kept readable, not dropped: the line break becomes a backslash and an n, and
    // below, the escape byte becomes the four characters \x1b.
    EXPECT_NE(lines[2].find("desktop=X\\n[2026-12-16] [calmora] forged"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("DISPLAY=:0\\x1b[2J"), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace calmora
