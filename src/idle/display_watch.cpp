/*
 * Opens a display connection of its own and has the GLib main loop call `lost` when its descriptor
 * reports a hang-up or an error. The connection lives on the heap, and its address is the
 * callback's user data, so it must stay in place until the source is gone.
 */
#include "idle/display_watch.h"

#include <glib-unix.h>

#include "base/process_env.h"
#include "idle/idle_handles.h"

namespace calmora {

// The Wayland display where there is one, as GTK prefers it; X otherwise.
struct DisplayWatch::Connection {
    WlDisplay wayland;
    XcbConnection x;
    std::function<void()> lost;
    guint source = 0;
};

namespace {

std::unique_ptr<DisplayWatch::Connection> connect_to_display() {
    auto connection = std::make_unique<DisplayWatch::Connection>();
    // A failed Wayland connection is no end yet: it falls through to X when DISPLAY is set.
    if (process_env("GDK_BACKEND") != "x11" && process_env("WAYLAND_DISPLAY")) {
        connection->wayland.reset(wl_display_connect(nullptr));
        if (connection->wayland) return connection;
    }
    if (!process_env("DISPLAY")) return nullptr;
    connection->x.reset(xcb_connect(nullptr, nullptr));
    // `xcb_connect` never returns null; a failure shows only in the connection's error state.
    if (xcb_connection_has_error(connection->x.get())) return nullptr;
    return connection;
}

}  // namespace

std::unique_ptr<DisplayWatch> DisplayWatch::start(std::function<void()> lost) {
    auto connection = connect_to_display();
    if (!connection) return nullptr;
    connection->lost = std::move(lost);
    const int fd = connection->wayland ? wl_display_get_fd(connection->wayland.get())
                                       : xcb_get_file_descriptor(connection->x.get());
    // Asking for nothing, the connection carries nothing: the source wakes
    // only for the hang-up or an error.
    connection->source = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, gpointer data) -> gboolean {
            auto& c = *static_cast<Connection*>(data);
            // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared for the
            // destructor not to remove it a second time.
            c.source = 0;
            c.lost();
            return G_SOURCE_REMOVE;
        },
        connection.get());
    return std::unique_ptr<DisplayWatch>(new DisplayWatch(std::move(connection)));
}

DisplayWatch::DisplayWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

DisplayWatch::~DisplayWatch() {
    // This runs before `connection_` is freed, so the main loop keeps no source pointing at a dead
    // connection or a closed descriptor.
    if (connection_->source) g_source_remove(connection_->source);
}

}  // namespace calmora
