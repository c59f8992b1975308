/*
 * Decodes an image file into rows of RGB values, and works out where a test should sample a
 * rectangle. The two point functions only do arithmetic on the rectangle, so a point may fall off
 * the picture; looking it up there is harmless and gives -1 in each channel.
 */
#include "support/screen_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>

#include "base/gobject_ptr.h"

namespace calmora::test {

namespace {

constexpr int kInset = 6;
// Beyond the shadow a compositor may draw around a window.
constexpr int kOutset = 12;

}  // namespace

std::optional<ScreenPicture> ScreenPicture::load(const std::filesystem::path& file) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
    if (!pixbuf) return std::nullopt;
    ScreenPicture picture;
    picture.width_ = gdk_pixbuf_get_width(pixbuf.get());
    picture.height_ = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const guchar* bytes = gdk_pixbuf_read_pixels(pixbuf.get());
    picture.pixels_.reserve(static_cast<size_t>(picture.width_) * static_cast<size_t>(picture.height_));
    for (int y = 0; y < picture.height_; ++y) {
        for (int x = 0; x < picture.width_; ++x) {
            // Rows can be padded, so a row starts at a multiple of the stride, not of width times
            // channels. With an alpha channel a pixel takes four bytes, of which the fourth is
            // skipped.
            const guchar* p = bytes + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * channels;
            picture.pixels_.push_back({p[0], p[1], p[2]});
        }
    }
    return picture;
}

Rgb ScreenPicture::at(int x, int y) const {
    // A real channel is 0 to 255, so -1 marks a point off the picture.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

bool near(Rgb pixel, Rgb colour, int tolerance) {
    return std::abs(pixel.r - colour.r) <= tolerance && std::abs(pixel.g - colour.g) <= tolerance &&
           std::abs(pixel.b - colour.b) <= tolerance;
}

std::vector<std::pair<int, int>> points_inside(const Rect& r) {
    const int mid_x = r.x + r.width / 2, mid_y = r.y + r.height / 2;
    // The last column is x + width - 1. For {100, 50, 200, 100} the points are (106, 100), (293,
    // 100), (200, 143), (106, 143) and (293, 143); none lies along the top edge.
    return {{r.x + kInset, mid_y},
            {r.x + r.width - 1 - kInset, mid_y},
            {mid_x, r.y + r.height - 1 - kInset},
            {r.x + kInset, r.y + r.height - 1 - kInset},
            {r.x + r.width - 1 - kInset, r.y + r.height - 1 - kInset}};
}

std::vector<std::pair<int, int>> points_outside(const Rect& r) {
    const int mid_y = r.y + r.height / 2;
    // For the same {100, 50, 200, 100} these are (88, 100), (311, 100) and (200, 161).
    return {{r.x - kOutset, mid_y},
            {r.x + r.width - 1 + kOutset, mid_y},
            {r.x + r.width / 2, r.y + r.height - 1 + kOutset}};
}

}  // namespace calmora::test
