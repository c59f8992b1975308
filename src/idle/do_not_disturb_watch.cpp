#include "idle/do_not_disturb_watch.h"

#include <optional>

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
// dunst has no Inhibited; its pause (dunstctl set-paused) is this instead.
constexpr const char* kDunst = "org.dunstproject.cmd0";
constexpr const char* kPaused = "paused";

}  // namespace

struct DoNotDisturbWatch::State {
    std::shared_ptr<BreakHold> hold;
    Cancellable cancel{g_cancellable_new()};
    GObjectPtr<GSettings> gnome;
    GObjectPtr<GDBusProxy> server;
    GObjectPtr<GDBusProxy> dunst;  // the same server, as dunst answers for its pause
    bool inhibited = false;
    bool paused = false;
    bool server_seen = false;  // whether it was said if the server offers Inhibited
    bool dunst_seen = false;   // whether it was said that its pause is followed
    SourcePtr reading;         // the read due once the changes heard so far are in
};

namespace {

using State = DoNotDisturbWatch::State;

void read_gnome(State& s) {
    s.hold->set(HoldSource::GnomeDoNotDisturb, !g_settings_get_boolean(s.gnome.get(), kShowBanners));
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

// A boolean property as the proxy holds it, once a server answers: read
// when the server appears, and followed while it runs. Nothing when there
// is no server or it does not offer that property.
std::optional<bool> cached_boolean(GDBusProxy* proxy, const char* name) {
    g_autofree char* owner = g_dbus_proxy_get_name_owner(proxy);
    if (!owner) return std::nullopt;
    g_autoptr(GVariant) value = g_dbus_proxy_get_cached_property(proxy, name);
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(value);
}

// Either way of the server's Do Not Disturb holds; no server holds nothing.
void tell_hold(State& s) { s.hold->set(HoldSource::NotificationsInhibited, s.inhibited || s.paused); }

void read_server(State& s) {
    g_autofree char* owner = g_dbus_proxy_get_name_owner(s.server.get());
    const std::optional<bool> inhibited = cached_boolean(s.server.get(), kInhibited);
    if (owner && !s.server_seen) {
        s.server_seen = true;
        emit_log(inhibited ? "hold: the notification server tells Do Not Disturb (Inhibited)"
                           : "hold: the notification server offers no Inhibited");
    }
    s.inhibited = inhibited.value_or(false);
    tell_hold(s);
}

// A server that does not answer for dunst's interface is not dunst: quietly
// nothing.
void read_dunst(State& s) {
    const std::optional<bool> paused = cached_boolean(s.dunst.get(), kPaused);
    if (paused && !s.dunst_seen) {
        s.dunst_seen = true;
        emit_log("hold: the notification server tells Do Not Disturb (dunst's paused)");
    }
    s.paused = paused.value_or(false);
    tell_hold(s);
}

gboolean read_all(gpointer data) {
    auto& s = *static_cast<State*>(data);
    s.reading.reset();
    if (s.gnome) read_gnome(s);
    if (s.server) read_server(s);
    if (s.dunst) read_dunst(s);
    return G_SOURCE_REMOVE;
}

// A source that flaps sends a burst of changes. Each only asks for a read,
// at idle priority, below the bus's signals already queued: the burst is
// taken in first and read once, as the full-screen watch drains the X
// events before it reads, so that it is one change in the log at most.
void read_soon(State& s) {
    if (s.reading) return;
    s.reading.reset(g_idle_source_new());
    g_source_set_callback(s.reading.get(), read_all, &s, nullptr);
    g_source_attach(s.reading.get(), g_main_context_get_thread_default());
}

void on_gnome_changed(GSettings*, gchar*, gpointer data) { read_soon(*static_cast<State*>(data)); }

void on_properties_changed(GDBusProxy*, GVariant*, GStrv, gpointer data) { read_soon(*static_cast<State*>(data)); }

void on_owner_changed(GObject*, GParamSpec*, gpointer data) { read_soon(*static_cast<State*>(data)); }

constexpr char kServerFollowed[] = "the notification server";
constexpr char kDunstFollowed[] = "dunst's pause";

// A proxy for one of the server's interfaces, kept in `Proxy` and read by
// `Read` now and, with the rest, whenever its properties or the server change.
template <GObjectPtr<GDBusProxy> State::*Proxy, void (*Read)(State&), const char* What>
void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (!proxy) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            logf("hold: {} cannot be followed — {}", What, escape_outside_text(error->message));
        }
        return;
    }
    auto& s = *static_cast<State*>(data);
    (s.*Proxy).reset(proxy);
    g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(on_properties_changed), &s);
    g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(on_owner_changed), &s);
    Read(s);
}

}  // namespace

DoNotDisturbWatch::DoNotDisturbWatch(std::shared_ptr<BreakHold> hold) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.hold = std::move(hold);
    if (GSettings* settings = gnome_settings()) {
        s.gnome.reset(settings);
        g_signal_connect(settings, "changed::show-banners", G_CALLBACK(on_gnome_changed), &s);
        read_gnome(s);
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
    g_dbus_proxy_new(bus, flags, nullptr, kServer, kServerPath, kServer, s.cancel.get(),
                     on_proxy<&State::server, read_server, kServerFollowed>, &s);
    // The proxy loads `paused` each time a server takes the name and follows
    // PropertiesChanged for dunst's interface.
    g_dbus_proxy_new(bus, flags, nullptr, kServer, kServerPath, kDunst, s.cancel.get(),
                     on_proxy<&State::dunst, read_dunst, kDunstFollowed>, &s);
}

DoNotDisturbWatch::~DoNotDisturbWatch() {
    g_cancellable_cancel(state_->cancel.get());
    if (state_->server) g_signal_handlers_disconnect_by_data(state_->server.get(), state_.get());
    if (state_->dunst) g_signal_handlers_disconnect_by_data(state_->dunst.get(), state_.get());
    if (state_->gnome) g_signal_handlers_disconnect_by_data(state_->gnome.get(), state_.get());
}

bool DoNotDisturbWatch::follows_gnome() const { return state_->gnome != nullptr; }

}  // namespace calmora
