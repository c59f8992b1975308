#include "idle/mutter_source.h"

#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

constexpr const char* kMutterName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMutterPath = "/org/gnome/Mutter/IdleMonitor/Core";

// A private connection rather than GIO's shared one: releasing the source
// must close it without pulling it from under other users, and a bus that
// goes away must not end the process (the shared one exits on close).
BusConnection connect_session_bus(GError** error) {
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
    if (!address) return nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return BusConnection(g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, error));
}

}  // namespace

std::optional<uint64_t> query_mutter(GDBusConnection* bus, int timeout_ms) {
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(bus, kMutterName, kMutterPath, kMutterName, "GetIdletime", nullptr,
                                    G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
    if (!reply) return std::nullopt;
    guint64 millis = 0;
    g_variant_get(reply, "(t)", &millis);
    return millis / 1000;
}

std::optional<MutterSource> MutterSource::probe() {
    g_autoptr(GError) error = nullptr;
    BusConnection bus = connect_session_bus(&error);
    if (!bus) {
        logf("idle probe: session bus unavailable ({}) — skipping Mutter", escape_outside_text(error->message));
        return std::nullopt;
    }
    if (!query_mutter(bus.get(), kProbeTimeoutMs)) {
        emit_log("idle probe: GNOME Mutter (org.gnome.Mutter.IdleMonitor.GetIdletime) — unavailable, skipping");
        return std::nullopt;
    }
    return MutterSource(std::move(bus));
}

}  // namespace calmora
