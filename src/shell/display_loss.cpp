#include "shell/display_loss.h"

#include <gdk/gdk.h>
#include <glib-unix.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace calmora {

namespace {

int connection_fd(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) return ConnectionNumber(gdk_x11_display_get_xdisplay(display));
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) return wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
#endif
    return -1;
}

struct Watch {
    void (*lost)(void*);
    void* data;
};

#ifdef GDK_WINDOWING_X11
// Xlib may meet the lost connection first, inside any call GTK makes; it
// then ends the process through this handler rather than GDK's.
Watch x_connection_watch{};

int on_x_connection_lost(Display*) {
    x_connection_watch.lost(x_connection_watch.data);
    return 0;
}
#endif

}  // namespace

void watch_display_loss(void (*lost)(void* data), void* data) {
    GdkDisplay* display = gdk_display_get_default();
    const int fd = display ? connection_fd(display) : -1;
    if (fd < 0) return;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        x_connection_watch = {lost, data};
        XSetIOErrorHandler(on_x_connection_lost);
    }
#endif
    // Asking for no input, the source wakes only for a hang-up or an error.
    // Its higher priority puts it before GDK's event source, which would
    // read the dead connection and end the process.
    g_unix_fd_add_full(
        G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, gpointer watch) -> gboolean {
            const auto* w = static_cast<const Watch*>(watch);
            w->lost(w->data);
            return G_SOURCE_REMOVE;
        },
        new Watch{lost, data}, [](gpointer watch) { delete static_cast<Watch*>(watch); });
}

}  // namespace calmora
