#include "idle/do_not_disturb_watch.h"

#include "base/gobject_ptr.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "idle/idle_handles.h"

namespace calmora {

namespace {

constexpr const char* kGnomeSchema = "org.gnome.desktop.notifications";
constexpr const char* kShowBanners = "show-banners";
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kInhibited = "Inhibited";

}  // namespace

struct DoNotDisturbWatch::State {
    std::shared_ptr<BreakHold> hold;
    Cancellable cancel{g_cancellable_new()};
    GObjectPtr<GSettings> gnome;
    GObjectPtr<GDBusProxy> server;
    bool server_seen = false;  // whether it was said if the server offers Inhibited
};

namespace {

using State = DoNotDisturbWatch::State;

void read_gnome(GSettings* settings, gchar*, gpointer data) {
    auto& s = *static_cast<State*>(data);
    s.hold->set(HoldSource::GnomeDoNotDisturb, !g_settings_get_boolean(settings, kShowBanners));
}

// GNOME's settings, where its schema is installed: asking for a schema that
// is not would end the program.
GSettings* gnome_settings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema, TRUE);
    if (!schema) return nullptr;
    GSettings* settings = g_settings_schema_has_key(schema, kShowBanners) ? g_settings_new_full(schema, nullptr, nullptr)
                                                                           : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}

// The server's Inhibited as the proxy holds it: read when the server
// appears, and followed while it runs; no server holds nothing.
void read_server(State& s) {
    g_autofree char* owner = g_dbus_proxy_get_name_owner(s.server.get());
    GVariant* inhibited = owner ? g_dbus_proxy_get_cached_property(s.server.get(), kInhibited) : nullptr;
    const bool offered = inhibited && g_variant_is_of_type(inhibited, G_VARIANT_TYPE_BOOLEAN);
    if (owner && !s.server_seen) {
        s.server_seen = true;
        emit_log(offered ? "hold: the notification server tells Do Not Disturb (Inhibited)"
                         : "hold: the notification server does not tell Do Not Disturb");
    }
    s.hold->set(HoldSource::NotificationsInhibited, offered && g_variant_get_boolean(inhibited));
    if (inhibited) g_variant_unref(inhibited);
}

void on_properties_changed(GDBusProxy*, GVariant*, GStrv, gpointer data) { read_server(*static_cast<State*>(data)); }

void on_owner_changed(GObject*, GParamSpec*, gpointer data) { read_server(*static_cast<State*>(data)); }

void on_server_proxy(GObject*, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (!proxy) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            logf("hold: the notification server cannot be followed — {}", escape_outside_text(error->message));
        }
        return;
    }
    auto& s = *static_cast<State*>(data);
    s.server.reset(proxy);
    g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(on_properties_changed), &s);
    g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(on_owner_changed), &s);
    read_server(s);
}

}  // namespace

DoNotDisturbWatch::DoNotDisturbWatch(std::shared_ptr<BreakHold> hold) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.hold = std::move(hold);
    if (GSettings* settings = gnome_settings()) {
        s.gnome.reset(settings);
        g_signal_connect(settings, "changed::show-banners", G_CALLBACK(read_gnome), &s);
        read_gnome(settings, nullptr, &s);
    }
    // The program holds the session bus already. Cancelling a pending
    // g_bus_get would fail it for every caller.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        logf("hold: the notification server cannot be followed — {}", escape_outside_text(error->message));
        return;
    }
    // Never started for this: a desktop without a notification server has none.
    const auto flags =
        static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS);
    g_dbus_proxy_new(bus, flags, nullptr, kServer, kServerPath, kServer, s.cancel.get(), on_server_proxy, &s);
}

DoNotDisturbWatch::~DoNotDisturbWatch() {
    g_cancellable_cancel(state_->cancel.get());
    if (state_->server) g_signal_handlers_disconnect_by_data(state_->server.get(), state_.get());
    if (state_->gnome) g_signal_handlers_disconnect_by_data(state_->gnome.get(), state_.get());
}

bool DoNotDisturbWatch::follows_gnome() const { return state_->gnome != nullptr; }

}  // namespace calmora
