#pragma once
// What the Wayland idle sources share: a connection whose events go to a
// private queue, the globals the compositor lists, and the dispatch thread
// that takes the connection over once a source has made its objects.

#include <wayland-client-protocol.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "idle/idle_handles.h"
#include "idle/idle_since.h"

namespace calmora {

inline constexpr std::string_view kGlobalMissing = "global not found in the registry";

struct WaylandConnection {
    WlDisplay display;
    WlEventQueue queue;  // declared after the display: destroyed before it
};

struct WaylandGlobal {
    uint32_t name;
    uint32_t version;
};

// A connection, its registry and the first global of each interface the
// compositor listed. Never moved: the registry's listener points into it.
struct WaylandListing {
    WaylandListing() = default;
    WaylandListing(const WaylandListing&) = delete;
    WaylandListing& operator=(const WaylandListing&) = delete;

    WaylandConnection connection;
    WlProxy<wl_registry> registry;  // declared after the connection: destroyed before it
    std::map<std::string, WaylandGlobal, std::less<>> globals;

    std::optional<WaylandGlobal> global(std::string_view interface) const;
};

// Connects to the session's compositor and lists its globals. On failure
// logs one line naming `source` and returns nothing.
std::unique_ptr<WaylandListing> list_wayland_globals(std::string_view source);

template <typename T>
WlProxy<T> bind_global(wl_registry* registry, WaylandGlobal global, const wl_interface& interface, uint32_t version) {
    return WlProxy<T>(static_cast<T*>(wl_registry_bind(registry, global.name, &interface, version)));
}

// A seat, at its own version up to the newest one we know.
WlProxy<wl_seat> bind_seat(wl_registry* registry, WaylandGlobal seat);

std::string errno_text(int code);

// Hands the connection to a thread of its own that dispatches its queue
// until the compositor goes away or breaks the protocol; the thread then
// says so, marks the `cells` its events set lost, so that the detector
// looks again, and frees `objects` (the protocol objects whose events it
// dispatched) before the connection. Throws std::runtime_error("failed to
// spawn thread").
void spawn_idle_dispatch(WaylandConnection connection, std::vector<std::shared_ptr<IdleSince>> cells,
                         std::shared_ptr<void> objects);

}  // namespace calmora
