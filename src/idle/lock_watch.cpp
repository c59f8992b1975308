/*
 * Connects to the session and system buses without blocking and turns what the screen savers and
 * logind report into ScreenLock updates. Once a bus is connected it is stored in the shared State,
 * and its watch function subscribes to changes and asks for the current value; for logind the
 * session's object path has to be fetched first. Pending calls and subscriptions hold references
 * to State, so the destructor has to cancel, unsubscribe and close in that order.
 */
#include "idle/lock_watch.h"

#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "idle/bus_watch.h"
#include "idle/idle_handles.h"

namespace calmora {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";

struct ScreenSaver {
    LockSource source;
    const char* name;
    const char* path;
};
constexpr ScreenSaver kScreenSavers[] = {
    {LockSource::GnomeScreenSaver, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {LockSource::FreedesktopScreenSaver, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
};

}  // namespace

struct LockWatch::State {
    std::shared_ptr<ScreenLock> lock;
    Cancellable cancel{g_cancellable_new()};
    BusConnection session;
    BusConnection system;
    // The connection pointers are not owned: each entry must be unsubscribed before session or
    // system is reset.
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;

    // The time is when the news was heard, so a screen that was locked before the watch began
    // counts from the first answer, not from the real locking.
    void said(LockSource source, bool locked) { lock->set(source, locked, boot_time_ns()); }
};

namespace {

using State = LockWatch::State;

// What one answer or signal is about: the watch and the source it speaks for.
struct Heard {
    std::shared_ptr<State> state;
    LockSource source;
};

void subscribe(State& state, GDBusConnection* bus, const char* sender, const char* iface, const char* member,
               const char* path, const char* arg0, GDBusSignalCallback callback, Heard* heard) {
    // GIO owns the Heard from here and deletes it through the last argument once the subscription
    // is gone; callbacks on this path must not free it.
    const guint id = g_dbus_connection_signal_subscribe(bus, sender, iface, member, path, arg0,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, callback, heard,
                                                        [](gpointer data) { delete static_cast<Heard*>(data); });
    state.subscriptions.emplace_back(bus, id);
}

void on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                       gpointer data) {
    // Nothing has checked a signal's arguments yet, and g_variant_get with a format that does not
    // match is a programming error, so other shapes are dropped here.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(params, "(b)", &active);
    auto* heard = static_cast<Heard*>(data);
    heard->state->said(heard->source, active);
}

// A screen saver that answers is one this desktop has: said once.
void on_get_active(GObject* bus, GAsyncResult* result, gpointer data) {
    // A call answers once, so its Heard is freed here on every way out, unlike the one a
    // subscription keeps.
    std::unique_ptr<Heard> heard(static_cast<Heard*>(data));
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    // A missing service, a reply of another type and a cancelled call all end here, leaving this
    // source's bit as it was.
    if (!reply || g_cancellable_is_cancelled(heard->state->cancel.get())) return;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    logf("lock: following the lock screen through {}", lock_source_name(heard->source));
    heard->state->said(heard->source, active);
}

void watch_screen_savers(const std::shared_ptr<State>& state) {
    GDBusConnection* bus = state->session.get();
    for (const auto& saver : kScreenSavers) {
        // Subscribed before asking, so a change that comes while GetActive is under way is not
        // missed. The null path accepts the signal from any object of that sender.
        subscribe(*state, bus, saver.name, saver.name, "ActiveChanged", nullptr, nullptr, on_active_changed,
                  new Heard{state, saver.source});
        // NO_AUTO_START keeps the question from launching a screen saver the desktop is not
        // running; the call then just fails.
        g_dbus_connection_call(bus, saver.name, saver.path, saver.name, "GetActive", nullptr, G_VARIANT_TYPE("(b)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, state->cancel.get(), on_get_active,
                               new Heard{state, saver.source});
    }
}

void locked_hint_from(const Heard& heard, GVariant* properties) {
    gboolean locked = FALSE;
    // The lookup fails when the key is absent or not a boolean, so a change to some other session
    // property leaves the lock state alone.
    if (g_variant_lookup(properties, "LockedHint", "b", &locked)) heard.state->said(heard.source, locked);
}

void on_session_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                           gpointer data) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    // Child 1 of (sa{sv}as) is the dictionary of changed properties with their new values, the
    // same shape GetAll returns.
    g_autoptr(GVariant) changed = g_variant_get_child_value(params, 1);
    locked_hint_from(*static_cast<Heard*>(data), changed);
}

void on_get_all(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Heard> heard(static_cast<Heard*>(data));
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply || g_cancellable_is_cancelled(heard->state->cancel.get())) return;
    g_autoptr(GVariant) properties = g_variant_get_child_value(reply, 0);
    locked_hint_from(*heard, properties);
}

void on_session(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Heard> heard(static_cast<Heard*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    auto& state = *heard->state;
    // Checked before the reply, so that ending the watch is not logged as a missing logind
    // session.
    if (g_cancellable_is_cancelled(state.cancel.get())) return;  // the watch has ended
    if (!reply) {
        logf("lock: no logind session ({})", escape_outside_text(error->message));
        return;
    }
    // The & borrows the string from reply, so path is valid only until this function returns.
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // PropertiesChanged carries the interface name as its first argument; matching it against
    // kLogindSession leaves out changes to the object's other interfaces. As with the screen
    // savers, the subscription comes before the question.
    subscribe(state, G_DBUS_CONNECTION(bus), kLogind, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
              kLogindSession, on_session_properties, new Heard{heard->state, LockSource::Logind});
    // Release passes this Heard on to on_get_all, which frees it. The state reference stays good
    // because that same Heard still holds the State.
    g_dbus_connection_call(G_DBUS_CONNECTION(bus), kLogind, path, "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", kLogindSession), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE,
                           -1, state.cancel.get(), on_get_all, heard.release());
    logf("lock: following the lock screen through logind ({})", escape_outside_text(path));
}

// The session this program runs in; "auto" asks logind to work it out.
void watch_logind(const std::shared_ptr<State>& state) {
    const char* id = g_getenv("XDG_SESSION_ID");
    // With XDG_SESSION_ID set to "3" the call asks for session "3"; unset or empty, it asks for
    // "auto".
    g_dbus_connection_call(state->system.get(), kLogind, "/org/freedesktop/login1", kLogindManager, "GetSession",
                           g_variant_new("(s)", id && *id ? id : "auto"), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, state->cancel.get(), on_session,
                           new Heard{state, LockSource::Logind});
}

// One callback for both buses: Member picks the State field that keeps the connection, Watch what
// to start on it. The field is filled before Watch runs, because Watch reads the connection from
// there.
template <BusConnection State::*Member, void (*Watch)(const std::shared_ptr<State>&)>
void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take<State>(data);
    g_autoptr(GError) error = nullptr;
    BusConnection bus(g_dbus_connection_new_for_address_finish(result, &error));
    // No such bus here: nothing to follow on it. A watch ended meanwhile subscribes to nothing.
    if (!bus || g_cancellable_is_cancelled(state->cancel.get())) return;
    (*state).*Member = std::move(bus);
    Watch(state);
}

}  // namespace

LockWatch::LockWatch(std::shared_ptr<ScreenLock> lock) : state_(std::make_shared<State>()) {
    state_->lock = std::move(lock);
    // The two connections are independent: either may fail or finish first without affecting the
    // other. Each pending connect gets its own reference to State.
    connect_private_bus(G_BUS_TYPE_SESSION, state_->cancel.get(), on_connected<&State::session, watch_screen_savers>,
                        hold(state_));
    connect_private_bus(G_BUS_TYPE_SYSTEM, state_->cancel.get(), on_connected<&State::system, watch_logind>,
                        hold(state_));
}

// The subscriptions and pending calls hold the state until GIO lets them
// go; the connections close here, not in some later callback.
LockWatch::~LockWatch() {
    // Cancelling comes first, so callbacks still due see a cancelled watch and neither subscribe
    // nor report.
    g_cancellable_cancel(state_->cancel.get());
    // This also breaks a cycle: State holds the connection, the connection its subscriptions, and
    // each subscription a Heard that holds State.
    for (const auto& [bus, id] : state_->subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    state_->subscriptions.clear();
    state_->session.reset();
    state_->system.reset();
}

}  // namespace calmora
