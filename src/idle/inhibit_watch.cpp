#include "idle/inhibit_watch.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "idle/bus_watch.h"
#include "idle/idle_handles.h"

namespace calmora {

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// GNOME's flag for "the session must not be marked idle".
constexpr guint32 kGnomeInhibitIdle = 8;

bool idle_flag_set(GVariant* actions) { return (g_variant_get_uint32(actions) & kGnomeInhibitIdle) != 0; }

bool is_true(GVariant* value) { return g_variant_get_boolean(value) != FALSE; }

// logind's words for what its block inhibitors hold, as in "sleep:idle:handle-lid-switch".
bool names_idle(GVariant* what) {
    const std::string_view words = g_variant_get_string(what, nullptr);
    return std::ranges::any_of(words | std::views::split(':'),
                               [](auto word) { return std::string_view(word.begin(), word.end()) == "idle"; });
}

// How one service tells whether an application keeps the screen awake: a
// property read with Get and followed through PropertiesChanged, or a
// method without arguments and a signal that both carry the value. After
// the `changes` signals the value is read again.
struct Service {
    HeldSource source;
    GBusType bus;
    const char* name;
    const char* path;
    const char* iface;
    const char* property = nullptr;
    const char* method = nullptr;
    const char* signal = nullptr;
    std::array<const char*, 2> changes = {};
    const char* type;
    bool (*holds)(GVariant* value);
};

// GNOME's session manager may change InhibitedActions without saying so;
// the coming and going of its inhibitors is said reliably.
constexpr Service kServices[] = {
    {.source = HeldSource::GnomeSession,
     .bus = G_BUS_TYPE_SESSION,
     .name = "org.gnome.SessionManager",
     .path = "/org/gnome/SessionManager",
     .iface = "org.gnome.SessionManager",
     .property = "InhibitedActions",
     .changes = {"InhibitorAdded", "InhibitorRemoved"},
     .type = "u",
     .holds = idle_flag_set},
    {.source = HeldSource::PowerManagement,
     .bus = G_BUS_TYPE_SESSION,
     .name = "org.freedesktop.PowerManagement",
     .path = "/org/freedesktop/PowerManagement/Inhibit",
     .iface = "org.freedesktop.PowerManagement.Inhibit",
     .method = "HasInhibit",
     .signal = "HasInhibitChanged",
     .type = "b",
     .holds = is_true},
    {.source = HeldSource::Logind,
     .bus = G_BUS_TYPE_SYSTEM,
     .name = "org.freedesktop.login1",
     .path = "/org/freedesktop/login1",
     .iface = "org.freedesktop.login1.Manager",
     .property = "BlockInhibited",
     .type = "s",
     .holds = names_idle},
};

// What the watch knows of one service: whether it has answered since it
// last came on the bus, and which coming an answer belongs to.
struct Presence {
    bool answered = false;
    unsigned coming = 0;
};

}  // namespace

struct InhibitWatch::State {
    std::shared_ptr<ScreenHeld> held;
    Cancellable cancel{g_cancellable_new()};
    BusConnection session;
    BusConnection system;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
    std::vector<guint> name_watches;
    std::array<Presence, std::size(kServices)> presence;

    Presence& presence_of(const Service& service) { return presence.at(static_cast<size_t>(&service - kServices)); }
    GDBusConnection* bus_of(const Service& service) {
        return (service.bus == G_BUS_TYPE_SYSTEM ? system : session).get();
    }
    void said(const Service& service, bool now_held) { held->set(service.source, now_held, boot_time_ns()); }
};

namespace {

using State = InhibitWatch::State;

// What one answer, signal or name watch is about. A read also carries the
// coming of the service it asked.
struct Heard {
    std::shared_ptr<State> state;
    const Service* service;
    unsigned coming = 0;
};

void forget(gpointer data) { delete static_cast<Heard*>(data); }

const char* name_of(const Service& service) { return held_source_name(service.source); }

void ignored(const Service& service, const char* what, GVariant* value, const char* expected) {
    logf("held: {} sent {} as '{}', not '{}'; ignored", name_of(service), what, g_variant_get_type_string(value),
         expected);
}

// False when the value is not of the service's type.
bool value_heard(const Heard& heard, GVariant* value, const char* what) {
    const Service& service = *heard.service;
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE(service.type))) {
        ignored(service, what, value, service.type);
        return false;
    }
    heard.state->said(service, service.holds(value));
    return true;
}

void on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Heard> heard(static_cast<Heard*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    const Service& service = *heard->service;
    Presence& presence = heard->state->presence_of(service);
    // An answer to an ended watch is stale, and so is one to a read sent
    // before the service last went: its going is heard on its own.
    if (g_cancellable_is_cancelled(heard->state->cancel.get()) || heard->coming != presence.coming) return;
    if (!reply) {
        logf("held: {} did not answer ({})", name_of(service), escape_outside_text(error->message));
        return;
    }
    g_autoptr(GVariant) child = g_variant_get_child_value(reply, 0);
    g_autoptr(GVariant) value = service.property ? g_variant_get_variant(child) : g_variant_ref(child);
    if (!value_heard(*heard, value, service.property ? service.property : service.method) || presence.answered) return;
    presence.answered = true;
    logf("held: following applications that keep the screen awake through {}", name_of(service));
}

void read(const std::shared_ptr<State>& state, const Service& service) {
    const bool by_property = service.property != nullptr;
    g_dbus_connection_call(state->bus_of(service), service.name, service.path,
                           by_property ? kProperties : service.iface, by_property ? "Get" : service.method,
                           by_property ? g_variant_new("(ss)", service.iface, service.property) : nullptr,
                           G_VARIANT_TYPE(by_property ? "(v)" : "(*)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           state->cancel.get(), on_read,
                           new Heard{state, &service, state->presence_of(service).coming});
}

void on_value_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                     gpointer data) {
    const auto& heard = *static_cast<Heard*>(data);
    const Service& service = *heard.service;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(*)"))) {
        ignored(service, service.signal, params, "(*)");
        return;
    }
    g_autoptr(GVariant) value = g_variant_get_child_value(params, 0);
    value_heard(heard, value, service.signal);
}

void on_properties_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                           gpointer data) {
    const auto& heard = *static_cast<Heard*>(data);
    const Service& service = *heard.service;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
        ignored(service, "PropertiesChanged", params, "(sa{sv}as)");
        return;
    }
    g_autoptr(GVariant) changed = g_variant_get_child_value(params, 1);
    if (g_autoptr(GVariant) value = g_variant_lookup_value(changed, service.property, nullptr)) {
        value_heard(heard, value, service.property);
        return;
    }
    g_autofree const gchar** invalidated = nullptr;
    g_variant_get_child(params, 2, "^a&s", &invalidated);
    if (g_strv_contains(invalidated, service.property)) read(heard.state, service);
}

void on_change(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
    const auto& heard = *static_cast<Heard*>(data);
    read(heard.state, *heard.service);
}

void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    const auto& heard = *static_cast<Heard*>(data);
    ++heard.state->presence_of(*heard.service).coming;
    read(heard.state, *heard.service);
}

// Also when the bus itself goes: nothing is left there to hold the screen.
void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    const auto& heard = *static_cast<Heard*>(data);
    Presence& presence = heard.state->presence_of(*heard.service);
    ++presence.coming;
    if (presence.answered) logf("held: {} left the bus", name_of(*heard.service));
    presence.answered = false;
    heard.state->said(*heard.service, false);
}

void subscribe(const std::shared_ptr<State>& state, GDBusConnection* bus, const Service& service, const char* iface,
               const char* member, const char* arg0, GDBusSignalCallback callback) {
    const guint id =
        g_dbus_connection_signal_subscribe(bus, service.name, iface, member, service.path, arg0,
                                           G_DBUS_SIGNAL_FLAGS_NONE, callback, new Heard{state, &service}, forget);
    state->subscriptions.emplace_back(bus, id);
}

// Signals first, so that none is missed between the first read and them.
void follow(const std::shared_ptr<State>& state, GDBusConnection* bus, const Service& service) {
    if (service.property) {
        subscribe(state, bus, service, kProperties, "PropertiesChanged", service.iface, on_properties_changed);
    }
    if (service.signal) subscribe(state, bus, service, service.iface, service.signal, nullptr, on_value_signal);
    for (const char* change : service.changes) {
        if (change) subscribe(state, bus, service, service.iface, change, nullptr, on_change);
    }
    state->name_watches.push_back(g_bus_watch_name_on_connection(bus, service.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                                 on_appeared, on_vanished, new Heard{state, &service},
                                                                 forget));
}

template <GBusType Type>
void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take<State>(data);
    g_autoptr(GError) error = nullptr;
    BusConnection bus(g_dbus_connection_new_for_address_finish(result, &error));
    // No such bus here: nothing to follow on it. A watch ended meanwhile follows nothing.
    if (!bus || g_cancellable_is_cancelled(state->cancel.get())) return;
    (Type == G_BUS_TYPE_SYSTEM ? state->system : state->session) = std::move(bus);
    for (const auto& service : kServices) {
        if (service.bus == Type) follow(state, state->bus_of(service), service);
    }
}

}  // namespace

InhibitWatch::InhibitWatch(std::shared_ptr<ScreenHeld> held) : state_(std::make_shared<State>()) {
    state_->held = std::move(held);
    connect_private_bus(G_BUS_TYPE_SESSION, state_->cancel.get(), on_connected<G_BUS_TYPE_SESSION>, hold(state_));
    connect_private_bus(G_BUS_TYPE_SYSTEM, state_->cancel.get(), on_connected<G_BUS_TYPE_SYSTEM>, hold(state_));
}

// The subscriptions, name watches and pending calls hold the state until
// GIO lets them go; the connections close here, not in some later callback.
InhibitWatch::~InhibitWatch() {
    g_cancellable_cancel(state_->cancel.get());
    for (const auto& [bus, id] : state_->subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    state_->subscriptions.clear();
    for (const guint id : state_->name_watches) g_bus_unwatch_name(id);
    state_->name_watches.clear();
    state_->session.reset();
    state_->system.reset();
}

}  // namespace calmora
