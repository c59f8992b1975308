// The tray's icons as a panel draws them: GTK's symbolic loader paints every
// fill in the panel's foreground colour, so a shape survives only if it is
// made of filled outlines with its holes cut out. Each icon is loaded from
// the build's own icon theme and sampled where its shape must show.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace calmora {
namespace {

enum class Look {
    kSolid,  // the foreground colour, opaque
    kFaint,  // the foreground colour, see-through: the part of a session still to run
    kClear,  // nothing drawn: a hole or the space around the shape
};

struct Sample {
    const char* what;
    double x, y;
    Look look;
};

struct Icon {
    const char* phase;
    std::vector<Sample> samples;

    std::string name() const { return std::string("calmora-") + phase + "-symbolic"; }
};

void PrintTo(const Icon& icon, std::ostream* os) { *os << icon.name(); }

// Where each icon's shape must show, in its 16-unit drawing.
const Icon kIcons[] = {
    // The ring is run clockwise from the top to about seven o'clock.
    {"focus",
     {{"the ring's hole, at its centre", 8, 8, Look::kClear},
      {"the ring's hole, near the band", 8, 4.5, Look::kClear},
      {"the run band at three o'clock", 14, 8, Look::kSolid},
      {"the run band at six o'clock", 8, 14, Look::kSolid},
      {"the band still to run, at ten o'clock", 2.8, 5, Look::kFaint},
      {"outside the ring", 1, 1, Look::kClear}}},
    {"overtime",
     {{"the disc above the mark", 8, 2, Look::kSolid},
      {"the disc left of the mark", 3, 8, Look::kSolid},
      {"the disc right of the mark", 13, 8, Look::kSolid},
      {"the mark's bar", 8, 6, Look::kClear},
      {"the mark's dot", 8, 11.1, Look::kClear},
      {"the disc between bar and dot", 8, 9.4, Look::kSolid},
      {"outside the disc", 1, 1, Look::kClear}}},
    {"break",
     {{"the leaf left of its vein", 6, 8, Look::kSolid},
      {"the leaf right of its vein", 10, 8, Look::kSolid},
      {"the vein", 8, 9, Look::kClear},
      {"beside the tip, left", 3, 3, Look::kClear},
      {"beside the stalk, right", 13, 13, Look::kClear}}},
};

constexpr int kSize = 64;
constexpr guchar kRed = 204, kGreen = 51, kBlue = 51;
const GdkRGBA kForeground{kRed / 255.0, kGreen / 255.0, kBlue / 255.0, 1.0};

std::string describe(const guchar* p) {
    return "rgba(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

bool in_foreground(const guchar* p) {
    const auto near = [](guchar a, guchar b) { return std::abs(int{a} - int{b}) <= 8; };
    return near(p[0], kRed) && near(p[1], kGreen) && near(p[2], kBlue);
}

bool shows(const guchar* p, Look look) {
    const int alpha = p[3];
    switch (look) {
        case Look::kSolid: return alpha >= 230 && in_foreground(p);
        case Look::kFaint: return alpha >= 50 && alpha <= 140 && in_foreground(p);
        case Look::kClear: return alpha <= 25;
    }
    std::unreachable();
}

class TrayIcons : public testing::TestWithParam<Icon> {};

TEST_P(TrayIcons, KeepTheirShapesInThePanelsColour) {
    const Icon& icon = GetParam();
    const std::string name = icon.name();
    g_autoptr(GtkIconTheme) theme = gtk_icon_theme_new();
    // The build's icons, and the system's folder for hicolor's index.theme.
    const char* path[] = {CALMORA_ICON_DIR, "/usr/share/icons"};
    gtk_icon_theme_set_search_path(theme, path, G_N_ELEMENTS(path));
    g_autoptr(GtkIconInfo) info = gtk_icon_theme_lookup_icon(theme, name.c_str(), kSize, GTK_ICON_LOOKUP_FORCE_SIZE);
    ASSERT_NE(info, nullptr) << name;
    ASSERT_TRUE(g_str_has_prefix(gtk_icon_info_get_filename(info), CALMORA_ICON_DIR))
        << gtk_icon_info_get_filename(info);

    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkPixbuf) pixbuf =
        gtk_icon_info_load_symbolic(info, &kForeground, nullptr, nullptr, nullptr, nullptr, &error);
    ASSERT_NE(pixbuf, nullptr) << error->message;
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), kSize);
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), kSize);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);

    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (const Sample& s : icon.samples) {
        const int column = static_cast<int>(s.x * kSize / 16), row = static_cast<int>(s.y * kSize / 16);
        const guchar* p = pixels + row * stride + column * 4;
        EXPECT_TRUE(shows(p, s.look)) << s.what << " is " << describe(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, TrayIcons, testing::ValuesIn(kIcons),
                         [](const testing::TestParamInfo<Icon>& info) { return std::string(info.param.phase); });

}  // namespace
}  // namespace calmora
