#pragma once
// Runs this thread's GLib main context, where the watchers under test
// deliver what they hear.

#include <glib.h>

#include <chrono>
#include <thread>

namespace calmora::test {

// Until `done`, for at most `timeout`; false when it ran out.
template <typename Predicate>
bool main_context_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// For `span`, for what must not happen meanwhile.
inline void run_main_context_for(std::chrono::milliseconds span) {
    main_context_until([] { return false; }, span);
}

}  // namespace calmora::test
