#pragma once
// Owners for the C handles of the idle sources. Every deleter tolerates null
// and never throws. (Xlib's handles live in xscreensaver_source.cpp: Xlib's
// macros, such as None and Bool, must not leak into other files.)

#include <gio/gio.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace calmora {

struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// xcb hands out replies and errors allocated with malloc.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct WlDisplayDisconnect {
    void operator()(wl_display* d) const noexcept {
        if (d) wl_display_disconnect(d);
    }
};
using WlDisplay = std::unique_ptr<wl_display, WlDisplayDisconnect>;

struct WlEventQueueDestroy {
    void operator()(wl_event_queue* q) const noexcept {
        if (q) wl_event_queue_destroy(q);
    }
};
using WlEventQueue = std::unique_ptr<wl_event_queue, WlEventQueueDestroy>;

// Frees the client side of a protocol object without sending any request.
struct WlProxyDestroy {
    template <typename T>
    void operator()(T* proxy) const noexcept {
        if (proxy) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
    }
};
template <typename T>
using WlProxy = std::unique_ptr<T, WlProxyDestroy>;

// A private bus connection: closed as well as released, so that the bus sees
// it go at once.
struct BusConnectionClose {
    void operator()(GDBusConnection* c) const noexcept {
        if (!c) return;
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
};
using BusConnection = std::unique_ptr<GDBusConnection, BusConnectionClose>;

// Lets go of a pending bus call's cancellable.
struct CancellableUnref {
    void operator()(GCancellable* c) const noexcept {
        if (c) g_object_unref(c);
    }
};
using Cancellable = std::unique_ptr<GCancellable, CancellableUnref>;

// A source attached to a main context: taken off it, and let go.
struct SourceDestroy {
    void operator()(GSource* s) const noexcept {
        if (!s) return;
        g_source_destroy(s);
        g_source_unref(s);
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

}  // namespace calmora
