#pragma once
// Follows whether the active window is full screen on wlroots desktops
// (sway, Wayfire and others), whose compositors list their windows through
// zwlr_foreign_toplevel_manager_v1, leaving out the program's own windows
// (their app_id is the program's), and tells the break hold. It wakes only
// when the compositor tells of a change. Its callbacks run on the main
// context of the thread that made it.

#include <memory>

#include "idle/break_hold.h"

namespace calmora {

class ToplevelFullScreenWatch {
public:
    // Nothing outside a Wayland session, and where the compositor does not
    // list its windows.
    static std::unique_ptr<ToplevelFullScreenWatch> start(std::shared_ptr<BreakHold> hold);
    ~ToplevelFullScreenWatch();
    ToplevelFullScreenWatch(const ToplevelFullScreenWatch&) = delete;
    ToplevelFullScreenWatch& operator=(const ToplevelFullScreenWatch&) = delete;

    struct State;

private:
    explicit ToplevelFullScreenWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace calmora
