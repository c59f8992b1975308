#pragma once
// The core: reads its flags, writes the start-up lines, keeps to one copy,
// runs the timer and its ticker, answers the pages through the window
// process it starts when a window is needed, and writes the phase in
// progress when it ends. No toolkit: GIO gives it the bus name.

#include <chrono>
#include <string>
#include <vector>

namespace calmora {

// The whole program; returns the process exit code. `website` is the product
// web site's origin, which the pages link to and ask for updates.
// `release_after`: how long every window must have been hidden before the
// window process ends.
int run(std::vector<std::string> args, std::string website, std::chrono::seconds release_after);

}  // namespace calmora
