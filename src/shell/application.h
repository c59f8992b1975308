#pragma once
// The desktop program: reads its flags, writes the start-up lines, builds
// the application with its main window, runs the event loop, and writes the
// phase in progress when it ends.

#include <chrono>
#include <string>
#include <vector>

namespace calmora {

// The whole program; returns the process exit code. `website` is the product
// web site's origin, which the pages link to and ask for updates.
// `release_after`: how long every window must have been hidden before the
// web views are released.
int run(std::vector<std::string> args, std::string website, std::chrono::seconds release_after);

}  // namespace calmora
