#pragma once
// What page calls ask of the desktop: the windows, the program's end and
// opening an address. The core asks its window process for the windows and
// opens addresses itself, on its main thread; tests record it.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_named.h"

namespace calmora {

enum class WindowAction { Hide, Minimize, Close, ToggleMaximize, StartDragging };

// The actions by name, in the order of WindowAction.
inline constexpr std::array<std::string_view, 5> kWindowActionNames{"Hide", "Minimize", "Close", "ToggleMaximize",
                                                                    "StartDragging"};

// The edges and corners a page may drag to resize its window.
enum class ResizeEdge : uint8_t { North, South, West, East, NorthWest, NorthEast, SouthWest, SouthEast };

// The edges by the names the pages use, in the order of ResizeEdge.
inline constexpr std::array<std::string_view, 8> kResizeEdgeNames{
    "North", "South", "West", "East", "NorthWest", "NorthEast", "SouthWest", "SouthEast"};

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
    // own save dialog with `suggested` as the name; nothing if they cancel.
    virtual std::optional<std::filesystem::path> choose_export_path(const std::string& suggested) = 0;
};

}  // namespace calmora
