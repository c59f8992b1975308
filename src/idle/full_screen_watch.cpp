/*
 * Turns property changes on the X server into a yes or no for the break hold. start() opens a
 * connection of its own, looks up the atoms, reads the state once and attaches the connection's
 * descriptor to GLib. From then on on_events drains the queue, and follow_active reads the
 * properties afresh, so an event is only a hint that something changed. They share one State,
 * which FullScreenWatch owns and the GLib source merely points to.
 */
#include "idle/full_screen_watch.h"

#include <glib-unix.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/process_env.h"
#include "idle/idle_handles.h"

namespace calmora {

struct FullScreenWatch::State {
    std::shared_ptr<BreakHold> hold;
    pid_t own_pid = 0;
    XcbConnection conn;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t active_atom = XCB_NONE, state_atom = XCB_NONE, full_screen_atom = XCB_NONE, pid_atom = XCB_NONE;
    xcb_window_t active = XCB_NONE;  // the active window as last read
    // 0 while no GLib source is attached.
    guint source = 0;
};

namespace {

using State = FullScreenWatch::State;

// The 0 passed as only_if_exists lets the server create a missing atom, so a name that nobody has
// used yet still gets a value to compare with. XCB_NONE means that the request failed.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The 32-bit values of a window's property; none when it has none.
std::vector<uint32_t> values_of(State& s, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    constexpr uint32_t kMaxValues = 64;
    xcb_connection_t* c = s.conn.get();
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, kMaxValues), nullptr));
    // A property that is not set is answered with format 0, so this covers it too.
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 8 bytes make two values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The process that started `pid`, read from /proc; 0 when unknown. The
// comm field may hold spaces and parentheses: the fields after it follow
// its last ')'.
pid_t parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end_of_name + 1));
    std::string state;
    pid_t parent = 0;
    // From "42 (a) b) S 7" the text left is " S 7": the state letter is read only to get past it,
    // and the parent is 7.
    fields >> state >> parent;
    return parent;
}

// The program's windows are its window process's, which it started.
bool own_window(pid_t window_pid, pid_t own_pid) {
    return window_pid == own_pid || parent_of(window_pid) == own_pid;
}

void watch_properties(State& s, xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(s.conn.get(), window, XCB_CW_EVENT_MASK, &mask);
    // The request has no reply to wait for, so without the flush it could stay in xcb's buffer.
    xcb_flush(s.conn.get());
}

bool full_screen_other(State& s, xcb_window_t window) {
    if (window == XCB_NONE) return false;
    const auto states = values_of(s, window, s.state_atom, XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), s.full_screen_atom) == states.end()) return false;
    const auto pid = values_of(s, window, s.pid_atom, XCB_ATOM_CARDINAL);
    // A window that does not tell its pid counts as another program's.
    return pid.empty() || !own_window(static_cast<pid_t>(pid[0]), s.own_pid);
}

// Reads the active window again, follows its state, and tells the hold.
void follow_active(State& s) {
    const auto active = values_of(s, s.root, s.active_atom, XCB_ATOM_WINDOW);
    const xcb_window_t window = active.empty() ? XCB_NONE : active[0];
    // Watched before its state is read, so that a change in between still brings an event. The
    // window left behind stays watched; drain_events drops its events because it no longer matches
    // s.active.
    if (window != s.active && window != XCB_NONE) watch_properties(s, window);
    s.active = window;
    s.hold->set(HoldSource::FullScreen, full_screen_other(s, window));
}

// Whether the events waiting say the active window or its state changed.
bool drain_events(State& s) {
    // The queue is read to its end, even after a match, so that a burst of changes costs one new
    // reading.
    bool changed = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(s.conn.get())}) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        changed = changed || (notify->window == s.root && notify->atom == s.active_atom) ||
                  (notify->window == s.active && notify->atom == s.state_atom);
    }
    return changed;
}

gboolean on_events(gint, GIOCondition, gpointer data) {
    auto& s = *static_cast<State*>(data);
    // Reading the properties may queue more events: drain until none is left.
    while (drain_events(s)) follow_active(s);
    if (xcb_connection_has_error(s.conn.get())) {
        emit_log("hold: the connection to the X display is lost — full screen is no longer followed");
        // No later event could lift the hold, so it is lifted here.
        s.hold->set(HoldSource::FullScreen, false);
        // Returning G_SOURCE_REMOVE destroys the source; the 0 keeps the destructor from removing
        // it again.
        s.source = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::unique_ptr<FullScreenWatch> FullScreenWatch::start(std::shared_ptr<BreakHold> hold, pid_t own_pid) {
    if (!process_env("WAYLAND_DISPLAY").value_or("").empty()) return nullptr;
    int screen_number = 0;
    XcbConnection conn(xcb_connect(nullptr, &screen_number));
    // xcb_connect does not return null on failure; the error is kept in the connection.
    if (xcb_connection_has_error(conn.get())) return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return nullptr;

    auto state = std::make_unique<State>();
    State& s = *state;
    s.hold = std::move(hold);
    s.own_pid = own_pid;
    s.root = screens.data->root;
    s.active_atom = intern(conn.get(), "_NET_ACTIVE_WINDOW");
    s.state_atom = intern(conn.get(), "_NET_WM_STATE");
    s.full_screen_atom = intern(conn.get(), "_NET_WM_STATE_FULLSCREEN");
    s.pid_atom = intern(conn.get(), "_NET_WM_PID");
    s.conn = std::move(conn);
    watch_properties(s, s.root);
    follow_active(s);
    // The callback gets a plain pointer to the State, which stays valid because moving the
    // unique_ptr below does not move the object.
    s.source = g_unix_fd_add(xcb_get_file_descriptor(s.conn.get()),
                             static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_events, &s);
    return std::unique_ptr<FullScreenWatch>(new FullScreenWatch(std::move(state)));
}

FullScreenWatch::FullScreenWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

FullScreenWatch::~FullScreenWatch() {
    // Runs before state_ is destroyed, so that no callback finds its State gone.
    if (state_->source) g_source_remove(state_->source);
}

}  // namespace calmora
