/*
 * Classifies what a screen rectangle shows by comparing repeated grabs of the root window with a
 * first one taken on entry. Each grab is turned into a span of pixels, matched against that first
 * image and then against the blank colour, and recorded only when its class differs from the last
 * one recorded.
 */
#include "app/screen_frames.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>

namespace calmora::test {

namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;
using Image = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>;

Image grab(xcb_connection_t* connection, xcb_window_t root, const DesktopWindow& area) {
    auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x),
                                static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                                static_cast<uint16_t>(area.height), ~0u);
    // The reply comes from malloc, hence free. It is null when the server refuses the request, as
    // for an area reaching past the root window; the error itself is dropped.
    return Image(xcb_get_image_reply(connection, cookie, nullptr), &std::free);
}

// The span borrows the reply's memory, so the image must outlive it.
std::span<const uint32_t> pixels(const Image& image) {
    // A 24-bit screen keeps a pixel in 32 bits, 0x00RRGGBB.
    return {reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get())),
            static_cast<size_t>(xcb_get_image_data_length(image.get())) / 4};
}

}  // namespace

std::vector<Frame> watch_frames(const DesktopWindow& area, std::uint32_t blank, std::chrono::milliseconds at_most) {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) throw std::runtime_error("watch_frames: no X display");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const Image before = grab(connection.get(), root, area);
    if (!before) throw std::runtime_error("watch_frames: the area is not on the screen");

    std::vector<Frame> seen{Frame::Before};
    auto end = std::chrono::steady_clock::now() + at_most;
    while (std::chrono::steady_clock::now() < end) {
        const Image now = grab(connection.get(), root, area);
        if (!now) continue;
        const auto shown = pixels(now);
        Frame frame = Frame::Drawn;
        // Tested before blank: an area already blank at the start counts as Before.
        if (std::ranges::equal(shown, pixels(before)))
            frame = Frame::Before;
        else if (std::ranges::all_of(shown, [&](uint32_t pixel) { return (pixel & 0xffffffu) == blank; }))
            frame = Frame::Blank;
        if (frame == seen.back()) continue;
        seen.push_back(frame);
        // Only ever brings the end closer: with 3000 ms allowed, a first drawn frame at 200 ms
        // ends the watch at 700, one at 2800 leaves it at 3000.
        if (frame == Frame::Drawn) end = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    }
    return seen;
}

}  // namespace calmora::test
