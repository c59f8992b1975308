#pragma once
// Hands work to the main thread, the one that runs the default main
// context: window work in the window process, window commands and page
// calls in the core.

#include <functional>

namespace calmora {

// Runs `task` on the main thread: at once when called there, else queued
// in call order.
void run_on_main(std::function<void()> task);

}  // namespace calmora
