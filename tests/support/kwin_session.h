#pragma once
// A private KWin 5.27 (Debian's kwin_wayland) on its virtual backend, for
// tests that need a real compositor offering ext-idle-notify. Debian's
// binary carries a file capability (cap_sys_resource) that a container's
// bounding set may not grant, and then nobody can run it ("Operation not
// permitted"); the session runs a copy without it, which KWin needs only
// to raise its own resource limits. KWin runs as root too.

#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/compositor_home.h"

namespace calmora::test {

class KwinSession {
public:
    // Throws std::runtime_error, with KWin's log, when KWin has not opened
    // its socket within a generous time-out.
    KwinSession();

    // For WAYLAND_DISPLAY: the absolute path of KWin's Wayland socket.
    const std::string& wayland_display() const { return wayland_display_; }

private:
    CompositorHome home_;  // declared before the process: removed after KWin has ended
    std::string wayland_display_;
    std::optional<ChildProcess> process_;
};

}  // namespace calmora::test
