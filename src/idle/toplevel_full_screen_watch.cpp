/*
 * Keeps a list of the compositor's windows and tells the break hold whether another program's
 * window is both active and full screen. start() makes its own Wayland connection, finds and binds
 * the window manager global, and reads the windows already open; after that a GLib source
 * dispatches events when the socket is ready. Window events fill the next_ fields, and done makes
 * them current and recomputes the hold. The listeners and the GLib source carry bare pointers into
 * State, so it must stay at one address for as long as they are in place.
 */
#include "idle/toplevel_full_screen_watch.h"

#include <glib-unix.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_info.h"
#include "base/log.h"
#include "base/process_env.h"
#include "idle/idle_handles.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace calmora {

namespace {

// The highest version the listener below is written for; start() binds the lower of this and what
// the compositor offers.
constexpr uint32_t kManagerVersion = 3;
// An app_id longer than any real one is not one of ours: kept this short.
constexpr size_t kMaxAppId = 256;

// One of the compositor's windows: what its last `done` settled, and what
// has come since.
struct Toplevel {
    // Points back to the State that owns this window, for the listeners, which are given only the
    // Toplevel.
    ToplevelFullScreenWatch::State* watch = nullptr;
    WlProxy<zwlr_foreign_toplevel_handle_v1> handle;
    std::string app_id, next_app_id;
    bool activated = false, full_screen = false;
    // Each event replaces only its own next_ fields, so done can copy them all without losing a
    // value the compositor did not repeat.
    bool next_activated = false, next_full_screen = false;
};

}  // namespace

struct ToplevelFullScreenWatch::State {
    std::shared_ptr<BreakHold> hold;
    WlDisplay display;
    WlProxy<zwlr_foreign_toplevel_manager_v1> manager;  // destroyed before the display
    // Declared after display, so the window handles are destroyed before the connection they
    // belong to.
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    guint source = 0;

    // Another program's window in front, full screen.
    void tell_hold() {
        // All three must hold for the same window. A full screen film counts while it is active;
        // once another window is activated in its place, the film's activated is false and the
        // hold ends.
        const bool held = std::ranges::any_of(toplevels, [](const auto& t) {
            return t->activated && t->full_screen && t->app_id != kAppId;
        });
        hold->set(HoldSource::FullScreen, held);
    }
};

namespace {

using State = ToplevelFullScreenWatch::State;

void handle_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}

void handle_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
    const std::string_view id = app_id;
    // The string is copied because the event's argument lasts only as long as the callback.
    static_cast<Toplevel*>(data)->next_app_id = id.substr(0, kMaxAppId);
}

void handle_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void handle_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto& toplevel = *static_cast<Toplevel*>(data);
    const auto* values = static_cast<const uint32_t*>(state->data);
    // The array size is in bytes: 8 bytes are two states. The array lists the states that are on,
    // so one that is absent is off, and an empty array turns both off.
    const std::vector<uint32_t> states(values, values + state->size / sizeof(uint32_t));
    toplevel.next_activated = std::ranges::count(states, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) > 0;
    toplevel.next_full_screen = std::ranges::count(states, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) > 0;
}

void handle_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto& toplevel = *static_cast<Toplevel*>(data);
    toplevel.app_id = toplevel.next_app_id;
    toplevel.activated = toplevel.next_activated;
    toplevel.full_screen = toplevel.next_full_screen;
    // The hold is recomputed only here, not per event, so a half-delivered change, such as active
    // without the new full screen state, is never reported.
    toplevel.watch->tell_hold();
}

void handle_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* closed = static_cast<Toplevel*>(data);
    // Taken before the erase below, which deletes the Toplevel that closed points to.
    State& watch = *closed->watch;
    // Release comes first so that the erased Toplevel does not destroy the handle a second time.
    zwlr_foreign_toplevel_handle_v1_destroy(closed->handle.release());
    std::erase_if(watch.toplevels, [&](const auto& t) { return t.get() == closed; });
    // After the erase, so that a full screen window that closes no longer counts.
    watch.tell_hold();
}

void handle_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener toplevel_listener = {
    .title = handle_title,
    .app_id = handle_app_id,
    .output_enter = handle_output,
    .output_leave = handle_output,
    .state = handle_state,
    .done = handle_done,
    .closed = handle_closed,
    .parent = handle_parent,
};

void handle_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto& watch = *static_cast<State*>(data);
    // Each Toplevel is allocated on its own, because its address goes to the listener and must
    // survive the vector growing. It starts with both flags false, so it cannot affect the hold
    // before its first done.
    auto& toplevel = *watch.toplevels.emplace_back(std::make_unique<Toplevel>());
    toplevel.watch = &watch;
    toplevel.handle.reset(handle);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, &toplevel);
}

void stop_following(State& watch, const char* why) {
    logf("hold: {} — full screen is no longer followed", why);
    watch.toplevels.clear();
    // With no windows left no event would ever end the hold, so it is ended here.
    watch.hold->set(HoldSource::FullScreen, false);
}

void handle_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto& watch = *static_cast<State*>(data);
    stop_following(watch, "the compositor no longer lists its windows");
    watch.manager.reset();
}

const zwlr_foreign_toplevel_manager_v1_listener manager_listener = {
    .toplevel = handle_toplevel,
    .finished = handle_finished,
};

struct ManagerGlobal {
    // A name of 0 means the global has not been found.
    uint32_t name = 0, version = 0;
};

void handle_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    auto& global = *static_cast<ManagerGlobal*>(data);
    // Only the first match is taken; a later global of the same interface is ignored.
    if (std::string_view(interface) == zwlr_foreign_toplevel_manager_v1_interface.name && global.name == 0) {
        global = {name, version};
    }
}

void handle_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener = {
    .global = handle_global,
    .global_remove = handle_global_remove,
};

gboolean on_events(gint, GIOCondition, gpointer data) {
    auto& watch = *static_cast<State*>(data);
    // Dispatch runs the listeners above, and the flush sends requests they made, such as
    // destroying a closed window's handle, which would otherwise wait in the buffer.
    if (wl_display_dispatch(watch.display.get()) != -1 && wl_display_flush(watch.display.get()) != -1) {
        return G_SOURCE_CONTINUE;
    }
    stop_following(watch, "the connection to the Wayland compositor has ended");
    // Returning G_SOURCE_REMOVE removes the source, so the id is cleared to keep the destructor
    // from removing it again.
    watch.source = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

std::unique_ptr<ToplevelFullScreenWatch> ToplevelFullScreenWatch::start(std::shared_ptr<BreakHold> hold) {
    // Without this check, wl_display_connect(nullptr) would fall back to the default socket name.
    if (!process_env("WAYLAND_DISPLAY")) return nullptr;
    auto state = std::make_unique<State>();
    state->hold = std::move(hold);
    state->display.reset(wl_display_connect(nullptr));
    if (!state->display) return nullptr;
    wl_display* display = state->display.get();
    ManagerGlobal global;
    {
        WlProxy<wl_registry> registry(wl_display_get_registry(display));
        wl_registry_add_listener(registry.get(), &registry_listener, &global);
        // The roundtrip returns once the compositor has announced its globals, so a name still 0
        // means it has no such manager.
        if (wl_display_roundtrip(display) == -1 || global.name == 0) return nullptr;
        // Asking for more than the offered version is a protocol error: an offer of 2 binds 2, an
        // offer of 4 binds 3.
        state->manager.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry.get(), global.name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(global.version, kManagerVersion))));
    }
    // Added before the next dispatch, so no window announcement goes by unheard.
    zwlr_foreign_toplevel_manager_v1_add_listener(state->manager.get(), &manager_listener, state.get());
    // The windows there already, each with its first `done`.
    if (wl_display_roundtrip(display) == -1) return nullptr;
    // The pointer stays good when state moves into the watch below, since only the unique_ptr
    // moves and not the State.
    state->source = g_unix_fd_add(wl_display_get_fd(display),
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_events, state.get());
    return std::unique_ptr<ToplevelFullScreenWatch>(new ToplevelFullScreenWatch(std::move(state)));
}

ToplevelFullScreenWatch::ToplevelFullScreenWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

ToplevelFullScreenWatch::~ToplevelFullScreenWatch() {
    // The source must go before state_ is freed, as on_events uses it. The id is 0 when the
    // connection has already ended.
    if (state_->source) g_source_remove(state_->source);
}

}  // namespace calmora
