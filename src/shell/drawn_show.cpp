#include "shell/drawn_show.h"

#include <webkit2/webkit2.h>

#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/gobject_ptr.h"

namespace calmora {

namespace {

constexpr const char* kLoading = "calmora-page-loading";
// Long enough for a web process to start on a busy machine.
constexpr guint kBoundMs = 2000;

// A page's module says when it shows the program's state through its
// `drawn` promise (a page without one draws as its module runs); two
// animation frames later that state has been painted.
constexpr std::string_view kDrawn = R"(
    const script = document.querySelector('script[type="module"]');
    if (script) await (await import(script.src)).drawn;
    await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));
    return true;)";

struct Loading {
    GtkWidget* offscreen = gtk_offscreen_window_new();
    std::vector<std::function<void()>> shows;
    guint bound = 0;
    GObjectPtr<GCancellable> asking{g_cancellable_new()};

    ~Loading() {
        g_cancellable_cancel(asking.get());
        if (bound) g_source_remove(bound);
        gtk_widget_destroy(offscreen);
    }
};

Loading* loading(GtkWindow* window) { return static_cast<Loading*>(g_object_get_data(G_OBJECT(window), kLoading)); }

void move_view(GtkWidget* from, GtkWidget* to) {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(from));
    if (!view) return;
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(from), view);
    gtk_container_add(GTK_CONTAINER(to), view);
    g_object_unref(view);
}

// The page moves into its window, the offscreen window goes, and the shows run.
void drawn(GtkWindow* window) {
    Loading* load = loading(window);
    if (!load) return;
    move_view(load->offscreen, GTK_WIDGET(window));
    if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_grab_focus(view);
    auto shows = std::move(load->shows);
    g_object_set_data(G_OBJECT(window), kLoading, nullptr);
    for (auto& show : shows) show();
}

void ask_drawn(WebKitWebView* view, GtkWindow* window, Loading& load) {
    webkit_web_view_call_async_javascript_function(
        view, kDrawn.data(), static_cast<gssize>(kDrawn.size()), nullptr, nullptr, nullptr, load.asking.get(),
        +[](GObject* view, GAsyncResult* result, gpointer window) {
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) answer =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the window went first
            drawn(GTK_WINDOW(window));
        },
        window);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), window);
    if (Loading* load = loading(GTK_WINDOW(window))) ask_drawn(view, GTK_WINDOW(window), *load);
}

gboolean on_bound(gpointer window) {
    Loading* load = loading(GTK_WINDOW(window));
    if (!load) return G_SOURCE_REMOVE;
    load->bound = 0;
    emit_log("show: the page has not drawn in time — moving it into its window as it is");
    drawn(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
}

}  // namespace

void load_page_offscreen(GtkWindow* window) {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    if (!view || loading(window)) return;
    auto* load = new Loading{};
    g_object_set_data_full(G_OBJECT(window), kLoading, load, [](gpointer load) { delete static_cast<Loading*>(load); });
    // Laid out at the window's own size, the page is painted as it will be shown.
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_set_default_size(GTK_WINDOW(load->offscreen), width, height);
    move_view(GTK_WIDGET(window), load->offscreen);
    gtk_widget_show(load->offscreen);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    load->bound = g_timeout_add(kBoundMs, on_bound, window);
}

void show_when_drawn(GtkWindow* window, std::function<void()> show) {
    if (Loading* load = loading(window)) load->shows.push_back(std::move(show));
    else show();
}

bool page_loading(GtkWindow* window) { return loading(window) != nullptr; }

}  // namespace calmora
