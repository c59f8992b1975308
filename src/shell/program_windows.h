#pragma once
// The program's windows and their pages, as the rest of the program asks
// for them: the main window made at start, any window shown by label, and
// what a page may ask of its window. UI thread, except where said.

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/window_acts.h"
#include "shell/main_window.h"
#include "shell/releasable_views.h"
#include "shell/window_registry.h"

namespace calmora {

class ProgramWindows {
public:
    // `release_after`: how long every window must have been hidden before
    // the web views are released; `automation`: a WebDriver session may drive the views.
    // `released` hears each release of the views.
    ProgramWindows(BridgeHandler handler, std::string website, bool automation, std::chrono::seconds release_after,
                   std::function<void()> released = {});

    // Makes the main window with its page, shown unless `hidden`.
    GtkWindow* open_main(bool hidden);
    // Makes the main window, hidden, where and as it was in an earlier
    // window process; its page loads as a resume.
    GtkWindow* open_main_at(const WindowPlace& place);
    // Shows the window labelled `label`, making it or loading its page again
    // first if needed; `reason` goes to the log when it is the main window.
    void show(std::string_view label, std::string_view reason);

    void set_widget_view(bool enabled) { calmora::set_widget_view(windows_, prev_main_size_, enabled); }
    void set_always_on_top(bool enabled) { calmora::set_always_on_top(windows_, enabled); }
    void set_history_view(bool enabled) { calmora::set_history_view(windows_, prev_main_size_, enabled); }
    // On the window labelled `label`; false when there is none.
    bool act_on_window(std::string_view label, WindowAction action);
    bool start_resize_drag(std::string_view label, ResizeEdge edge);
    std::optional<std::filesystem::path> choose_export_path(const std::string& suggested);

    // A hidden page must still see each change of phase at once: the main
    // page refreshes today's totals on it.
    void emit(std::string_view event, const std::string& payload_json, std::string_view key) {
        views_.emit(event, payload_json, key);
    }

    GtkWindow* find(std::string_view label) const { return windows_.find(label); }

private:
    GtkWindow* watch_main(GtkWindow* main);
    void show_notice(std::string_view label);

    WindowRegistry windows_;
    ReleasableViews views_;
    PrevMainSize prev_main_size_;
};

}  // namespace calmora
