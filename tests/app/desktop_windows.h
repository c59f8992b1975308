#pragma once
// The windows as the window manager sees them, read with wmctrl, xprop and
// xdotool, and keys typed into them.

#include <optional>
#include <string>
#include <vector>

namespace calmora::test {

struct DesktopWindow {
    std::string id;  // hexadecimal, as wmctrl prints it
    int x = 0, y = 0, width = 0, height = 0;
    std::string title;
};

// The windows the window manager shows now; hidden windows are not listed.
std::vector<DesktopWindow> shown_windows();

// The shown window with exactly this title, if there is one.
std::optional<DesktopWindow> shown_window(const std::string& title);

// One property of a window as xprop prints it, name included; for example
// "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0" for a borderless window.
std::string window_property(const DesktopWindow& window, const std::string& name);

// Gives the window the focus and types `keys` (xdotool key names) into it.
bool type_keys(const DesktopWindow& window, const std::vector<std::string>& keys);

// Moves the pointer: input that ends the desktop's idle time.
bool move_pointer(int x, int y);

}  // namespace calmora::test
