#pragma once
// What page calls ask of the desktop: the windows, the program's end and
// opening an address. The core asks its window process for the windows and
// opens addresses itself, on its main thread; tests record it.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/window_acts.h"

namespace calmora {

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void set_widget_view(bool enabled) = 0;
    virtual void set_always_on_top(bool enabled) = 0;
    virtual void quit_app() = 0;
    // On the window labelled `window`; false when there is none.
    virtual bool act_on_window(std::string_view window, WindowAction action) = 0;
    virtual bool start_resize_drag(std::string_view window, ResizeEdge edge) = 0;
    // Hands `url` to the desktop's handler for it; the error text otherwise.
    virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
    // Grows the main window for the history, or gives it back the size it
    // had before.
    virtual void set_history_view(bool enabled) = 0;
    // Where the person wants the export saved, asked through the desktop's
    // own save dialog with `suggested` as the name; `chosen` hears it once,
    // later, with nothing if they cancel or the dialog goes.
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;
    virtual void choose_export_path(const std::string& suggested, Chosen chosen) = 0;
};

}  // namespace calmora
