#pragma once
// What the core may ask of a window, by the names that cross between the
// two processes and that the pages use for the edges.

#include <array>
#include <cstdint>
#include <string_view>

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

}  // namespace calmora
