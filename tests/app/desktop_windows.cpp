/*
 * Reads and drives windows by running command-line tools on the display named in the environment.
 * shown_windows() parses a fresh wmctrl listing, shown_window() searches it, and the id found
 * there addresses the window in later xprop and xdotool calls.
 */
#include "app/desktop_windows.h"

#include <sstream>

#include "support/child_process.h"

namespace calmora::test {

namespace {

// One line of `wmctrl -lG`: id, desktop, x, y, width, height, host, title.
std::optional<DesktopWindow> parse_listed(const std::string& line) {
    std::istringstream in(line);
    DesktopWindow window;
    std::string desktop, host;
    if (!(in >> window.id >> desktop >> window.x >> window.y >> window.width >> window.height >> host)) {
        return std::nullopt;
    }
    // The title is the rest of the line, so "Calmora — break" keeps its spaces; a window without a
    // title is still returned, with an empty one.
    std::getline(in >> std::ws, window.title);
    return window;
}

}  // namespace

std::vector<DesktopWindow> shown_windows() {
    std::vector<DesktopWindow> windows;
    // A listing that yields no output gives an empty list, not an error.
    std::istringstream lines(output_of({"wmctrl", "-lG"}).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (auto window = parse_listed(line)) windows.push_back(*window);
    }
    return windows;
}

std::optional<DesktopWindow> shown_window(const std::string& title) {
    for (auto& window : shown_windows()) {
        if (window.title == title) return window;
    }
    return std::nullopt;
}

std::string window_property(const DesktopWindow& window, const std::string& name) {
    return output_of({"xprop", "-id", window.id, name}).value_or("");
}

bool type_keys(const DesktopWindow& window, const std::vector<std::string>& keys) {
    // --sync waits for the activation, so the keys do not go to the window focused before.
    std::vector<std::string> argv{"xdotool", "windowactivate", "--sync", window.id, "key", "--delay", "100"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return run_command(argv) == 0;
}

bool move_pointer(int x, int y) {
    return run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) == 0;
}

}  // namespace calmora::test
