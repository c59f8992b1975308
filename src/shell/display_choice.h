#pragma once
// Which display the window process opens, chosen before GTK opens one. A
// break window must come up centred and above other windows: X11 window
// managers honour the hints for that, a Wayland compositor only through
// wlr-layer-shell. On a Wayland desktop without it (GNOME) the process
// opens the desktop's X server (XWayland) instead, where it does.

#include <string>

namespace calmora {

struct DisplaySeen {
    bool backend_chosen = false;  // GDK_BACKEND set by the person
    bool wayland = false;         // a Wayland compositor answers
    bool layer_shell = false;     // the compositor offers zwlr_layer_shell_v1
    bool x11 = false;             // DISPLAY set
};

struct DisplayChoice {
    bool force_x11 = false;
    std::string line;  // the log line that says which, and why
};

DisplayChoice choose_display(const DisplaySeen& seen);

// Reads the environment and asks the Wayland compositor, if there is one,
// for its globals; call before GTK opens a display.
DisplaySeen look_at_display();

}  // namespace calmora
