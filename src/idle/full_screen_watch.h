#pragma once
// Follows whether the active window is full screen on X11 (EWMH: the root
// window's _NET_ACTIVE_WINDOW and that window's _NET_WM_STATE), leaving out
// the program's own windows (its own process's and those of the processes
// it started), and tells the break hold. It wakes only when
// the window manager changes those properties. Its callbacks run on the
// main context of the thread that made it.

#include <sys/types.h>

#include <memory>

#include "idle/break_hold.h"

namespace calmora {

class FullScreenWatch {
public:
    // Nothing where no X display can be reached, and on a Wayland session,
    // whose own windows X11 does not see.
    static std::unique_ptr<FullScreenWatch> start(std::shared_ptr<BreakHold> hold, pid_t own_pid);
    ~FullScreenWatch();
    FullScreenWatch(const FullScreenWatch&) = delete;
    FullScreenWatch& operator=(const FullScreenWatch&) = delete;

    struct State;

private:
    explicit FullScreenWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace calmora
