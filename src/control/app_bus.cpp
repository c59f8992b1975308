/*
 * Serves the timer's status and operations as a D-Bus object and announces changes to it. Calls
 * and property reads come in through on_method and on_property, which first note the sender in
 * readers_. changed() compares a fresh status with sent_, the one last announced, and emits the
 * properties that differ; with no reader noted it sends nothing. GLib keeps a plain pointer to
 * this object for its callbacks, so the destructor has to end the watches and the registration.
 */
#include "control/app_bus.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/log.h"
#include "base/outside_text.h"
#include "control/app_bus_xml.h"

namespace calmora {

namespace {

constexpr const char* kInvalidLength = "com.calmora.App1.Error.InvalidLength";
constexpr const char* kNotNow = "com.calmora.App1.Error.NotNow";
// Enough for every status bar and script a person runs; more are served,
// not remembered.
constexpr std::size_t kMaxReaders = 64;
// The countdown and today's seconds change every second; they are sent
// with the minute the tray shows.
constexpr auto kCountdownEvery = std::chrono::seconds(50);

GDBusInterfaceInfo* interface_info() {
    // Parsed at the first call. If that fails the node stays null, and the constructor logs it and
    // serves nothing.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kAppBusXml, nullptr);  // kept for the run
    return node ? g_dbus_node_info_lookup_interface(node, kAppBusInterface) : nullptr;
}

// A negative total becomes 0; the cast alone would turn -1 into 18446744073709551615.
uint64_t unsigned_secs(int64_t secs) { return static_cast<uint64_t>(std::max<int64_t>(secs, 0)); }

struct Property {
    const char* name;
    // A change in such a figure alone waits for kCountdownEvery; a change in one of the others is
    // sent at once.
    bool countdown;
    GVariant* (*value)(const AppStatus&);
};

// on_property finds a row by its name, so the names must match the interface's description.
// g_variant_new_string reads up to a null byte, so the phase name must point to terminated text.
constexpr std::array<Property, 10> kProperties{{
    {"Phase", false, [](const AppStatus& s) { return g_variant_new_string(logical_phase_name(s.phase).data()); }},
    {"SecondsLeft", true, [](const AppStatus& s) { return g_variant_new_uint64(s.seconds); }},
    {"SessionSeconds", false, [](const AppStatus& s) { return g_variant_new_uint64(s.session_secs); }},
    {"IdleThresholdSeconds", false, [](const AppStatus& s) { return g_variant_new_uint64(s.idle_threshold_secs); }},
    {"PausedUntil", false, [](const AppStatus& s) { return g_variant_new_int64(s.paused_until); }},
    {"TodayActiveSeconds", true,
     [](const AppStatus& s) { return g_variant_new_uint64(unsigned_secs(s.today.active_secs)); }},
    {"TodayOvertimeSeconds", true,
     [](const AppStatus& s) { return g_variant_new_uint64(unsigned_secs(s.today.overtime_secs)); }},
    {"TodayBreakSeconds", true,
     [](const AppStatus& s) { return g_variant_new_uint64(unsigned_secs(s.today.break_secs)); }},
    {"TodaySessions", false,
     [](const AppStatus& s) { return g_variant_new_uint64(unsigned_secs(s.today.active_sessions)); }},
    {"Halted", false, [](const AppStatus& s) { return g_variant_new_boolean(s.halted); }},
}};

// Compares the values as clients see them: totals of -5 and 0 are the same, as both are sent as 0.
// The getters return floating variants, and sinking them gives the autoptr a reference to release.
bool same(const Property& property, const AppStatus& a, const AppStatus& b) {
    g_autoptr(GVariant) left = g_variant_ref_sink(property.value(a));
    g_autoptr(GVariant) right = g_variant_ref_sink(property.value(b));
    return g_variant_equal(left, right);
}

}  // namespace

AppBus::AppBus(GDBusConnection* bus, Operations operations)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), operations_(std::move(operations)) {
    // The null stands where a property setter would go: clients can read the properties but not
    // write them.
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    GDBusInterfaceInfo* info = interface_info();
    g_autoptr(GError) error = nullptr;
    if (info)
        object_ = g_dbus_connection_register_object(bus_.get(), kAppBusPath, info, &vtable, this, nullptr, &error);
    // An id of 0 means that nothing is registered. The program goes on, and changed() and the
    // destructor test for it.
    if (!object_) {
        logf("bus: {} is not served ({})", kAppBusInterface,
             error ? escape_outside_text(error->message) : "its description does not parse");
    }
}

AppBus::~AppBus() {
    if (forget_turn_) g_source_remove(forget_turn_);
    for (const auto& [name, watch] : readers_) g_bus_unwatch_name(watch);
    if (object_) g_dbus_connection_unregister_object(bus_.get(), object_);
}

void AppBus::changed() {
    this_turn_.reset();  // what was read before the change is stale
    if (!object_ || readers_.empty() || !sent_) return;
    const AppStatus now = operations_.status();
    const auto now_time = std::chrono::steady_clock::now();
    bool settled = false, counting = false;
    for (const auto& property : kProperties) {
        if (same(property, *sent_, now)) continue;
        (property.countdown ? counting : settled) = true;
    }
    // A settled difference goes out at once and takes the counting figures along. If only
    // SecondsLeft has moved, say from 600 to 590 ten seconds after the last sending, nothing is
    // sent; sent_ stays as it was, so the difference is still found at a later call.
    if (!settled && !(counting && now_time - countdown_sent_ >= kCountdownEvery)) return;
    GVariantBuilder changes;
    g_variant_builder_init(&changes, G_VARIANT_TYPE("a{sv}"));
    for (const auto& property : kProperties) {
        if (!same(property, *sent_, now)) g_variant_builder_add(&changes, "{sv}", property.name, property.value(now));
    }
    if (counting) countdown_sent_ = now_time;
    sent_ = now;
    // The null destination makes this a broadcast, not a message to the noted readers alone. The
    // empty list says that no property changed without its new value being given.
    g_dbus_connection_emit_signal(
        bus_.get(), nullptr, kAppBusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}@as)", kAppBusInterface, &changes, g_variant_new_strv(nullptr, 0)), nullptr);
}

// A client that reads is watched, so that changes are sent while it is there.
void AppBus::heard_from(const char* sender) {
    if (!sender || readers_.contains(sender)) return;
    // While there are no readers changed() leaves sent_ alone, so it may be old. The first
    // reader's own status becomes the new starting point, and later differences are measured from
    // what that reader was told.
    if (readers_.empty()) {
        sent_ = status_this_turn();
        countdown_sent_ = std::chrono::steady_clock::now();
    }
    if (readers_.size() >= kMaxReaders) return;
    // The handler for a vanished name also runs when the sender has already left as the watch
    // begins, so a client that asks once and exits does not stay in readers_.
    const unsigned watch = g_bus_watch_name_on_connection(
        bus_.get(), sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        +[](GDBusConnection*, const char* name, gpointer data) {
            auto& readers = static_cast<AppBus*>(data)->readers_;
            if (const auto it = readers.find(name); it != readers.end()) {
                // The entry holds the watch's id, so the watch is ended before the entry is
                // erased.
                g_bus_unwatch_name(it->second);
                readers.erase(it);
            }
        },
        this, nullptr);
    readers_.emplace(sender, watch);
}

void AppBus::on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                       GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<AppBus*>(data);
    // Noted before the call runs: for a first client, sent_ then holds the status from before the
    // operation, and changed() can report what the operation did.
    self->heard_from(sender);
    self->call(method, args, invocation);
}

// The bus has checked the arguments against the interface's description.
void AppBus::call(std::string_view method, GVariant* args, GDBusMethodInvocation* invocation) {
    std::expected<void, std::string> done;
    if (method == "Pause") {
        const char* length = nullptr;
        // "&s" lends the text from args without a copy, so it must not be freed here.
        g_variant_get(args, "(&s)", &length);
        done = operations_.pause(length);
        // Each path answers the invocation exactly once. A refused operation returns here with its
        // reason and skips changed().
        if (!done) return g_dbus_method_invocation_return_dbus_error(invocation, kInvalidLength, done.error().c_str());
    } else if (method == "TakeBreak") {
        done = operations_.take_break();
        if (!done) return g_dbus_method_invocation_return_dbus_error(invocation, kNotNow, done.error().c_str());
    } else if (method == "Resume") {
        operations_.resume();
    } else if (method == "ShowWindow") {
        operations_.show_window();
    } else if (method == "OpenHistory") {
        operations_.open_history();
    }
    // Reached only when the operation was not refused; the caller's reply is handed over before
    // changed() emits a signal.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    changed();
}

GVariant* AppBus::on_property(GDBusConnection*, const char* sender, const char*, const char*, const char* name,
                              GError**, gpointer data) {
    auto* self = static_cast<AppBus*>(data);
    self->heard_from(sender);
    const auto property =
        std::ranges::find_if(kProperties, [&](const Property& p) { return g_str_equal(p.name, name); });
    // The bus asks only for the described ones.
    return property == kProperties.end() ? nullptr : property->value(self->status_this_turn());
}

// The reference holds until changed() or the idle turn resets the status, so callers copy it or
// use it at once.
const AppStatus& AppBus::status_this_turn() {
    if (!this_turn_) {
        this_turn_ = operations_.status();
        forget_turn_ = g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            +[](gpointer data) {
                auto* self = static_cast<AppBus*>(data);
                self->this_turn_.reset();
                self->forget_turn_ = 0;
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
    return *this_turn_;
}

}  // namespace calmora
