#pragma once
// Hands work to the main thread, the one that runs the default main
// context: window work in the window process, window commands and page
// calls in the core.

#include <functional>

namespace calmora {

// Runs `task` on the main thread: at once when called there, else queued
// in call order.
void run_on_main(std::function<void()> task);

// Runs `task` on a later turn of the main loop, never at once: for work that
// waits in a nested loop (a save dialog, its answer) and must leave the
// source that asked for it free meanwhile. Main thread.
void run_later(std::function<void()> task);

}  // namespace calmora
