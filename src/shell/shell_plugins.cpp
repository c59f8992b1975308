/*
 * Routes a page's call by plugin name, then by operation, and turns the outcome into a
 * CommandReply. Window operations first resolve the caller's label to a GtkWindow, login-entry
 * calls work from the home folder, and an address is checked before the desktop gets it. Store
 * calls go on to store_plugin with the stores pointer as it is, null included. An unknown plugin
 * name ends in not_found.
 */
#include "shell/shell_plugins.h"

#include <gio/gio.h>

#include <array>

#include "bridge/app_data_dir.h"
#include "bridge/command_args.h"
#include "bridge/login_entry.h"
#include "bridge/plugin_replies.h"
#include "bridge/store_plugin.h"
#include "bridge/url_policy.h"

namespace calmora {

namespace {

using nlohmann::json;
using Kind = CommandReply::Kind;

using reply::answer;
using reply::failure;
using reply::from;
using reply::not_found;

// Matching is exact and case-sensitive: "NorthWest" gives GDK_WINDOW_EDGE_NORTH_WEST, while
// "north" finds no entry and is refused as a bad argument.
constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> kEdges{{
    {"North", GDK_WINDOW_EDGE_NORTH},
    {"South", GDK_WINDOW_EDGE_SOUTH},
    {"West", GDK_WINDOW_EDGE_WEST},
    {"East", GDK_WINDOW_EDGE_EAST},
    {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
    {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
    {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
    {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
}};

// Where the pointer is now: a drag asked for by a page starts there.
bool pointer_position(GtkWindow* window, int& x, int& y) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // A display can lack a seat, and a seat a pointer; x and y then keep the caller's values.
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return true;
}

}  // namespace

CommandReply ShellPlugins::call(std::string_view label, std::string_view plugin, std::string_view op,
                                const json& args) {
    if (plugin == "window") return window_op(label, op, args);
    if (plugin == "store") return store_plugin(stores_, op, args);
    if (plugin == "autostart") return autostart_op(op);
    if (plugin == "opener" && op == "open_url") return opener_op(args);
    return not_found(plugin, op);
}

CommandReply ShellPlugins::window_op(std::string_view label, std::string_view op, const json& args) {
    // The window is looked up before the operation is read, so an unknown label is reported ahead
    // of an unknown operation.
    GtkWindow* window = windows_.find(label);
    if (!window) return failure("window " + std::string(label) + " not found");
    int x = 0, y = 0;
    if (op == "hide") {
        gtk_widget_hide(GTK_WIDGET(window));
    } else if (op == "minimize") {
        gtk_window_iconify(window);
    } else if (op == "close") {
        // Works like the user's close button: a delete-event handler may keep the window, so it
        // can outlive the reply.
        gtk_window_close(window);
    } else if (op == "toggle_maximize") {
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
        else gtk_window_maximize(window);
    } else if (op == "start_dragging") {
        // The 1 is the primary mouse button. With no pointer the drag is skipped and the reply is
        // still null.
        if (pointer_position(window, x, y)) gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    } else if (op == "start_resize_dragging") {
        auto direction = command_arg<std::string>("plugin:window|start_resize_dragging", args, "direction");
        if (!direction) return {Kind::BadArguments, direction.error()};
        const auto edge = std::ranges::find(kEdges, *direction, &std::pair<std::string_view, GdkWindowEdge>::first);
        if (edge == kEdges.end()) return {Kind::BadArguments, "unknown resize direction " + *direction};
        if (pointer_position(window, x, y)) gtk_window_begin_resize_drag(window, edge->second, 1, x, y, GDK_CURRENT_TIME);
    } else {
        return not_found("window", op);
    }
    return answer(nullptr);
}

CommandReply ShellPlugins::autostart_op(std::string_view op) {
    // The folder is needed by each operation below, so its absence is reported even for an unknown
    // one.
    const auto home = home_dir();
    if (!home) return failure("no home folder");
    if (op == "enable") return from(enable_login_entry(*home, login_program_path(process_env)));
    if (op == "disable") return from(disable_login_entry(*home));
    if (op == "is_enabled") return answer(is_login_entry_enabled(*home));
    return not_found("autostart", op);
}

CommandReply ShellPlugins::opener_op(const json& args) {
    auto url = command_arg<std::string>("plugin:opener|open_url", args, "url");
    if (!url) return {Kind::BadArguments, url.error()};
    // Both tests must pass before anything is launched; a refusal repeats the address to the page.
    if (!url_allowed(*url) || !on_origin(*url, website_)) return failure("opening " + *url + " is not allowed");
    g_autoptr(GError) error = nullptr;
    // GLib sets the error whenever this returns false, so its message can be read without a null
    // check.
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) return failure(error->message);
    return answer(nullptr);
}

}  // namespace calmora
