/*
 * Answers from two fixed tables by exact, case-sensitive comparison: the window label must be
 * listed, and then one grant must match both plugin and operation.
 */
#include "bridge/access_list.h"

#include <algorithm>
#include <array>

namespace calmora {

namespace {

struct Grant {
    std::string_view plugin;
    std::string_view operation;
};

// Plugin and operation count only as a pair: "store" with "hide" is refused although both words
// occur here. A new operation for pages needs its own row.
constexpr std::array kGrants = std::to_array<Grant>({
    {"window", "hide"},
    {"window", "minimize"},
    {"window", "close"},
    {"window", "start_dragging"},
    {"window", "start_resize_dragging"},
    {"window", "toggle_maximize"},
    {"store", "load"},
    {"store", "get_store"},
    {"store", "get"},
    {"store", "set"},
    {"store", "has"},
    {"store", "delete"},
    {"store", "clear"},
    {"store", "reset"},
    {"store", "keys"},
    {"store", "values"},
    {"store", "entries"},
    {"store", "length"},
    {"store", "reload"},
    {"store", "save"},
    {"autostart", "enable"},
    {"autostart", "disable"},
    {"autostart", "is_enabled"},
    {"opener", "open_url"},
});

// Holds for all grants alike; a label added here gains every operation above at once.
constexpr std::array<std::string_view, 3> kWindows{"main", "alert", "unsupported"};

}  // namespace

bool access_allows(std::string_view window_label, std::string_view plugin, std::string_view operation) {
    if (std::ranges::find(kWindows, window_label) == kWindows.end()) return false;
    return std::ranges::any_of(kGrants,
                               [&](const Grant& g) { return g.plugin == plugin && g.operation == operation; });
}

}  // namespace calmora
