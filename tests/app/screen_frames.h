#pragma once
// What one rectangle of the screen shows, read again and again straight from
// the X server: for what lasts a frame or two, too short for a screenshot
// taken between two steps of a test.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "app/desktop_windows.h"

namespace calmora::test {

enum class Frame {
    Before,  // what the area showed when the watch began
    Blank,   // every pixel one colour, the given one
    Drawn,   // anything else
};

inline void PrintTo(Frame frame, std::ostream* out) {
    constexpr const char* kNames[] = {"Before", "Blank", "Drawn"};
    *out << kNames[static_cast<int>(frame)];
}

// The frames the area showed, each change once, in order: until half a
// second after it first showed a drawn frame, or for `at_most`.
// `blank`: the colour of an empty window, 0xRRGGBB.
std::vector<Frame> watch_frames(const DesktopWindow& area, std::uint32_t blank, std::chrono::milliseconds at_most);

}  // namespace calmora::test
