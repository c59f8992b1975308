/*
 * Looks at the environment and the Wayland compositor, then turns what was seen into a backend
 * choice and a log line. The choice itself touches no display, so it depends on its argument
 * alone; the compositor is asked over a short-lived connection of its own, closed before GTK opens
 * one.
 */
#include "shell/display_choice.h"

#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "base/process_env.h"

namespace calmora {

DisplayChoice choose_display(const DisplaySeen& seen) {
    // Tested first: with GDK_BACKEND set the compositor is not asked, so `wayland` is false here
    // whatever is running, and the next test would report X11.
    if (seen.backend_chosen)
        return {false, "windows: on the display GDK_BACKEND names; the break window is kept above where it can be"};
    if (!seen.wayland) return {false, "windows: on X11, where the window manager keeps the break window above"};
    if (seen.layer_shell)
        return {false, "windows: on Wayland; the break window is a layer above all windows (wlr-layer-shell)"};
    // For example, wayland and x11 true with layer_shell false gives force_x11, and the window
    // process then allows GDK only its x11 backend.
    if (seen.x11)
        return {true,
                "windows: on XWayland, as this Wayland desktop has no wlr-layer-shell and keeps only X11 windows "
                "centred and above"};
    return {false,
            "windows: on Wayland without wlr-layer-shell or XWayland — the break window may open anywhere and "
            "under other windows"};
}

namespace {

struct DisplayDisconnect {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

void on_global(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(found) = true;
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

// Whether a Wayland compositor answers, and whether it offers layers.
std::pair<bool, bool> ask_compositor() {
    std::unique_ptr<wl_display, DisplayDisconnect> display(wl_display_connect(nullptr));
    if (!display) return {false, false};
    // Declared after the display, so destroyed before it: the registry must go while its
    // connection is still open.
    std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
    static constexpr wl_registry_listener kListener{on_global, on_global_remove};
    bool found = false;
    wl_registry_add_listener(registry.get(), &kListener, &found);
    // The compositor announces its globals during this round trip, so `found` is settled once it
    // returns. A failed trip counts as no compositor.
    if (wl_display_roundtrip(display.get()) < 0) return {false, false};
    return {true, found};
}

}  // namespace

DisplaySeen look_at_display() {
    DisplaySeen seen;
    // A variable set to an empty string counts as unset.
    const auto set = [](const char* name) { return !process_env(name).value_or("").empty(); };
    seen.backend_chosen = set("GDK_BACKEND");
    seen.x11 = set("DISPLAY");
    // As GDK does: WAYLAND_DISPLAY, or "wayland-0" when it is unset.
    if (!seen.backend_chosen) std::tie(seen.wayland, seen.layer_shell) = ask_compositor();
    return seen;
}

}  // namespace calmora
