#pragma once
// A screenshot read back for its pixels, and what a test asks of a window
// in it: that a rectangle shows it, edge to edge, and nothing of it spills
// beyond.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace calmora::test {

struct Rgb {
    int r, g, b;
};

class ScreenPicture {
public:
    // None when the file is not a readable picture.
    static std::optional<ScreenPicture> load(const std::filesystem::path& file);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

struct Rect {
    int x, y, width, height;
};

// Whether each channel lies within `tolerance` of `colour`.
bool near(Rgb pixel, Rgb colour, int tolerance);

// The points a few pixels inside `rect` along each edge, and as many just
// outside it: what tells that a window fills exactly `rect`.
std::vector<std::pair<int, int>> points_inside(const Rect& rect);
std::vector<std::pair<int, int>> points_outside(const Rect& rect);

}  // namespace calmora::test
