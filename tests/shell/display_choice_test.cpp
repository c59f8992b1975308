// The window process opens XWayland only where Wayland cannot keep the
// break window centred and above: a Wayland desktop without layers that
// has an X server beside it, and never against the person's GDK_BACKEND.

#include "shell/display_choice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace calmora {
namespace {

struct Case {
    const char* desktop;
    DisplaySeen seen;
    bool force_x11;
    const char* says;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.desktop; }

class DisplayChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(DisplayChoiceTest, OpensXWaylandOnlyWhereWaylandCannotKeepTheBreakWindowAbove) {
    const auto& c = GetParam();
    const auto choice = choose_display(c.seen);
    EXPECT_EQ(choice.force_x11, c.force_x11);
    EXPECT_TRUE(choice.line.starts_with(c.says)) << choice.line;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DisplayChoiceTest,
    testing::Values(Case{"X11", {.x11 = true}, false, "windows: on X11"},
                    Case{"GNOME on Wayland", {.wayland = true, .x11 = true}, true, "windows: on XWayland"},
                    Case{"sway",
                         {.wayland = true, .layer_shell = true, .x11 = true},
                         false,
                         "windows: on Wayland; the break window is a layer"},
                    Case{"Wayland, no layers, no X server",
                         {.wayland = true},
                         false,
                         "windows: on Wayland without wlr-layer-shell or XWayland"},
                    Case{"GDK_BACKEND set",
                         {.backend_chosen = true, .wayland = true, .x11 = true},
                         false,
                         "windows: on the display GDK_BACKEND names"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.desktop))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

}  // namespace
}  // namespace calmora
