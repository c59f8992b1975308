/*
 * Sets up a private Wayland connection for an idle source and later runs its events on a thread.
 * list_wayland_globals connects, creates an event queue and collects the globals; the caller binds
 * what it needs from the listing and then gives connection, cells and objects to
 * spawn_idle_dispatch. After that handover the detached thread owns the connection, and the cells
 * are how it reports the end.
 */
#include "idle/wayland_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/log.h"

namespace calmora {

namespace {

constexpr uint32_t kMaxSeatVersion = 9;

void handle_listed_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    auto& globals = static_cast<WaylandListing*>(data)->globals;
    // Keeps the first global of an interface: with two seats announced, the second is ignored.
    globals.try_emplace(interface, WaylandGlobal{name, version});
}

void handle_listed_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listing_listener = {
    .global = handle_listed_global,
    .global_remove = handle_listed_global_remove,
};

}  // namespace

std::optional<WaylandGlobal> WaylandListing::global(std::string_view interface) const {
    const auto found = globals.find(interface);
    if (found == globals.end()) return std::nullopt;
    return found->second;
}

std::unique_ptr<WaylandListing> list_wayland_globals(std::string_view source) {
    // On the heap because the registry listener keeps its address, which must not change when the
    // listing is returned.
    auto listing = std::make_unique<WaylandListing>();
    WaylandConnection& connection = listing->connection;
    connection.display.reset(wl_display_connect(nullptr));
    if (!connection.display) {
        logf("idle probe: {} — connect failed ({}), skipping", source, errno_text(errno));
        return nullptr;
    }
    wl_display* display = connection.display.get();
    connection.queue.reset(wl_display_create_queue(display));
    // Only this thread reads the connection yet, so moving the registry to
    // our queue right after creating it loses no event.
    listing->registry.reset(wl_display_get_registry(display));
    // Objects created from a proxy inherit its queue, so what is later made from this registry
    // also gets its events there, where the dispatch thread waits.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(listing->registry.get()), connection.queue.get());
    wl_registry_add_listener(listing->registry.get(), &listing_listener, listing.get());
    if (wl_display_roundtrip_queue(display, connection.queue.get()) == -1) {
        logf("idle probe: {} — registry init failed ({}), skipping", source, errno_text(wl_display_get_error(display)));
        return nullptr;
    }
    return listing;
}

WlProxy<wl_seat> bind_seat(wl_registry* registry, WaylandGlobal seat) {
    // A compositor offering seat version 7 gets 7, one offering 10 gets 9.
    return bind_global<wl_seat>(registry, seat, wl_seat_interface, std::min(seat.version, kMaxSeatVersion));
}

std::string errno_text(int code) { return std::strerror(code); }

void spawn_idle_dispatch(WaylandConnection connection, std::vector<std::shared_ptr<IdleSince>> cells,
                         std::shared_ptr<void> objects) {
    // The thread is never joined, so the closure owns all it uses. objects is a shared_ptr<void>
    // so that callers can pass any type and still have its own deleter run.
    auto run = [connection = std::move(connection), cells = std::move(cells), objects = std::move(objects)]() mutable {
        // Each call sends pending requests, then blocks until events arrive; -1 means the
        // connection has failed for good.
        while (wl_display_dispatch_queue(connection.display.get(), connection.queue.get()) != -1) {
        }
        logf("idle: the Wayland compositor connection ended ({}) — probing the idle sources again",
             errno_text(wl_display_get_error(connection.display.get())));
        // Marks every cell as lost, so sources reading them learn that no more events will come.
        for (const auto& cell : cells) cell->lose();
        objects.reset();  // the objects go before their queue
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error&) {
        throw std::runtime_error("failed to spawn thread");
    }
}

}  // namespace calmora
