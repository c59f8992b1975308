#pragma once
// A private sway (Debian's 1.7) on wlroots' headless backend, for tests that
// need a real wlroots compositor. sway refuses to run as root, so a test
// running as root starts it as the unprivileged `nobody`; otherwise as the
// test's own user.

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/compositor_home.h"

namespace calmora::test {

class SwaySession {
public:
    // Throws std::runtime_error, with sway's log, when sway has not opened
    // its sockets and output within a generous time-out.
    SwaySession();

    // For WAYLAND_DISPLAY: the absolute path of sway's Wayland socket.
    const std::string& wayland_display() const { return wayland_display_; }

    // Runs `swaymsg ARGS...` against this sway; its output, if it succeeded.
    std::optional<std::string> message(const std::vector<std::string>& args) const;
    // Saves the output as PNG (grim, through wlr-screencopy).
    bool screenshot(const std::string& file) const;
    // Moves the seat's pointer by a pixel, back and forth: real input to
    // sway, which resets its idle timers.
    bool move_pointer();

private:
    CompositorHome home_;  // declared before the process: removed after sway has ended
    std::string wayland_display_;
    std::string ipc_socket_;
    std::optional<ChildProcess> process_;
    int pointer_step_ = 1;
};

}  // namespace calmora::test
