// The floor Calmora is measured against: one borderless GTK window with one
// WebKitGTK view showing a static page from a custom scheme, in the same
// ephemeral web context kind Calmora uses, and nothing else.
//
// When the page's first script runs it tells the program, which prints
//   floor: first script ran at <CLOCK_MONOTONIC microseconds>
// on standard error. Closing the window hides it, as Calmora's main window does.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

// The script also draws a clock-sized text, so that a screen probe can time
// the first frame that shows its work, as it does for Calmora's clock.
constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Floor</title></head>
<body style="margin:0;background:#0f1419;color:#e6edf3;font:700 64px sans-serif">
<div id="out" style="text-align:center;padding-top:230px"></div>
<script>
window.webkit.messageHandlers.floor.postMessage("ran");
document.getElementById("out").textContent = "00:00";
</script>
</body></html>)";

void serve(WebKitURISchemeRequest* request, gpointer) {
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(kPage.data(), kPage.size(), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(kPage.size()), "text/html");
}

void on_first_script(WebKitUserContentManager*, JSCValue*, gpointer) {
    g_printerr("floor: first script ran at %" G_GINT64_FORMAT "\n", g_get_monotonic_time());
}

WebKitWebView* create_view() {
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_first_script), nullptr);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    webkit_web_view_load_uri(view, "floor://app/");
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 460, 600);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(create_view()));
    gtk_widget_show_all(window);
    // Ends on SIGTERM, like any program without handlers.
    gtk_main();
    return 0;
}
