/*
 * Asks a running Calmora for its status, or passes it a command, through blocking calls on the
 * session bus, and turns the outcome into output and an exit status. A status request fetches the
 * whole property dictionary, checks it into an AppStatus and formats that as one line of text or
 * JSON. Following prints that line and then waits in a main loop, where a change signal causes a
 * fresh read and the loss of the bus name ends the loop. A failed read writes its own reason to
 * standard error, so its callers only hand on the exit status.
 */
#include "control/status_client.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <expected>
#include <limits>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/gobject_ptr.h"
#include "base/outside_text.h"
#include "control/app_bus.h"
#include "control/status_json.h"

namespace calmora {

namespace {

constexpr int kCallTimeoutMs = 5000;

const std::string kAppName(kAppId);

int not_running() {
    std::fputs("Calmora is not running\n", stderr);
    return 1;
}

// The reason a call failed, or not running; the exit status either way.
int failed(const GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return not_running();
    }
    // Stripping edits the message in place and the caller's error is const, so it works on a copy.
    // What goes is GDBus's "GDBus.Error:name: " prefix, which leaves the text the other side sent.
    g_autoptr(GError) reason = g_error_copy(error);
    g_dbus_error_strip_remote_error(reason);
    std::fprintf(stderr, "calmora: %s\n", escape_outside_text(reason->message, 1024).c_str());
    return 1;
}

// Empty when there is no session bus. The reason is dropped, because callers report that case as
// Calmora not running.
GObjectPtr<GDBusConnection> session_bus() {
    return GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// The bus carries UTF-8 only; the running Calmora refuses what this was.
std::string valid_text(const std::string& text) {
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    return valid;
}

// Values above the signed maximum are held there instead of turning negative: 2^64 - 1 becomes
// 2^63 - 1.
int64_t as_signed(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// The properties as the running Calmora answered them; none when the answer
// is not what this interface describes.
std::optional<AppStatus> read_status(GVariant* all) {
    // The "&s" lookup borrows this pointer from the dictionary, so it must not be used after `all`
    // is released.
    const char* phase_name = nullptr;
    AppStatus status;
    guint64 today_active = 0, today_overtime = 0, today_break = 0, sessions = 0;
    gboolean halted = FALSE;
    // Each lookup fails on a missing key or another type, and the chain stops at the first
    // failure. The format letters must match the variables' sizes: "t" and "x" write 64 bits, and
    // "b" writes a gboolean, which is wider than a bool.
    const bool whole = g_variant_lookup(all, "Phase", "&s", &phase_name) &&
                       g_variant_lookup(all, "SecondsLeft", "t", &status.seconds) &&
                       g_variant_lookup(all, "SessionSeconds", "t", &status.session_secs) &&
                       g_variant_lookup(all, "IdleThresholdSeconds", "t", &status.idle_threshold_secs) &&
                       g_variant_lookup(all, "PausedUntil", "x", &status.paused_until) &&
                       g_variant_lookup(all, "TodayActiveSeconds", "t", &today_active) &&
                       g_variant_lookup(all, "TodayOvertimeSeconds", "t", &today_overtime) &&
                       g_variant_lookup(all, "TodayBreakSeconds", "t", &today_break) &&
                       g_variant_lookup(all, "TodaySessions", "t", &sessions) &&
                       g_variant_lookup(all, "Halted", "b", &halted);
    // phase_name may still be null when a lookup failed, so it is read only when the whole set was
    // found. An unknown phase name also rejects the answer.
    const auto phase = whole ? logical_phase_named(phase_name) : std::nullopt;
    if (!phase) return std::nullopt;
    status.phase = *phase;
    status.today = {as_signed(today_active), as_signed(today_overtime), as_signed(today_break), as_signed(sessions)};
    status.halted = halted;
    return status;
}

// The line to print now, or the exit status when there is none.
std::expected<std::string, int> status_text(GDBusConnection* bus, bool json) {
    g_autoptr(GError) error = nullptr;
    // The expected reply type makes GIO turn any other shape into an error, so child 0 below is
    // certain to be the dictionary.
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(bus, kAppName.c_str(), kAppBusPath, "org.freedesktop.DBus.Properties", "GetAll",
                                    g_variant_new("(s)", kAppBusInterface), G_VARIANT_TYPE("(a{sv})"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (!reply) return std::unexpected(failed(error));
    g_autoptr(GVariant) all = g_variant_get_child_value(reply, 0);
    const auto status = read_status(all);
    if (!status) {
        std::fputs("calmora: the running Calmora answered in a form this one does not read\n", stderr);
        return std::unexpected(1);
    }
    const int64_t now = now_unix();
    return json ? status_json(*status, now) : status_line(*status, now);
}

// Shared by both callbacks through a plain pointer. It borrows the bus and the loop; `printed`
// holds the last line written, and `exit_status` is set before the loop is told to quit.
struct Following {
    GDBusConnection* bus;
    bool json;
    std::string printed;
    GMainLoop* loop;
    int exit_status = 0;
};

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);  // a status bar reads a pipe
}

// Reads every property again instead of using the signal's contents. Several signals may lead to
// the same line, which is then printed once. A failed read ends the following.
void print_if_new(Following& following) {
    auto text = status_text(following.bus, following.json);
    if (!text) {
        following.exit_status = text.error();
        g_main_loop_quit(following.loop);
        return;
    }
    if (*text == following.printed) return;
    following.printed = *text;
    print_line(*text);
}

// The first line is printed and also kept as the last one seen, so a signal that changes nothing
// visible does not repeat it.
int follow(GDBusConnection* bus, bool json, std::string first) {
    print_line(first);
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    Following following{bus, json, std::move(first), loop};
    const unsigned subscription = g_dbus_connection_signal_subscribe(
        bus, kAppName.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", kAppBusPath, kAppBusInterface,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
            print_if_new(*static_cast<Following*>(data));
        },
        &following, nullptr);
    // GIO also reports the name as vanished when it has no owner at the time the watch begins, so
    // a Calmora that ended after the first read does not leave the loop waiting.
    const unsigned watch = g_bus_watch_name_on_connection(
        bus, kAppName.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        +[](GDBusConnection*, const char*, gpointer data) {
            auto& following = *static_cast<Following*>(data);
            following.exit_status = not_running();
            g_main_loop_quit(following.loop);
        },
        &following, nullptr);
    g_main_loop_run(loop);
    // Both registrations point at the local `following`, so they are removed before it goes out of
    // scope.
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    return following.exit_status;
}

}  // namespace

int print_status(bool json, bool follow_changes) {
    const auto bus = session_bus();
    if (!bus) return not_running();
    auto text = status_text(bus.get(), json);
    if (!text) return text.error();
    if (follow_changes) return follow(bus.get(), json, std::move(*text));
    print_line(*text);
    return 0;
}

int call_app(std::string_view method, std::optional<std::string> length) {
    const auto bus = session_bus();
    if (!bus) return not_running();
    g_autoptr(GError) error = nullptr;
    // No reply type is demanded, so any answer counts as success. Without a length the method is
    // called with no arguments.
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(bus.get(), kAppName.c_str(), kAppBusPath, kAppBusInterface,
                                    std::string(method).c_str(),
                                    length ? g_variant_new("(s)", valid_text(*length).c_str()) : nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    return reply ? 0 : failed(error);
}

}  // namespace calmora
