#pragma once
// Hands work to the UI thread. Every window and web-view operation goes
// through here when it starts on another thread.

#include <functional>

namespace calmora {

// Runs `task` on the main loop's thread: at once when called there, else
// queued in call order.
void run_on_ui(std::function<void()> task);

}  // namespace calmora
