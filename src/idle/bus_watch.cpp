#include "idle/bus_watch.h"

namespace calmora {

void connect_private_bus(GBusType type, GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(type, cancel, nullptr);
    // Without an address the connection fails at once, with GIO's own reason.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address ? address : "", flags, nullptr, cancel, done, data);
}

}  // namespace calmora
