/*
 * Builds the program's top-level windows and fills each with a web view. A new window is sized to
 * the work area and styled, then given its label and page name as data on the GTK object itself,
 * so a view can later be rebuilt from the window alone. One helper attaches the view, both at
 * creation and when a page is restored. A window that stays hidden and a restored page both load
 * offscreen.
 */
#include "shell/app_window.h"

#include "base/log.h"
#include "shell/drawn_show.h"
#include "shell/overlay_layer.h"
#include "shell/window_fit.h"

namespace calmora {

namespace {

// The pages' background (--bg in style.css): the window and the view show
// it before a page has drawn, so that nothing flashes white.
constexpr const char* kBackground = "#0f1419";

// The style context holds its own reference to the provider, so dropping ours on return is fine.
// The rule reaches this window only, not the whole screen.
void paint_background(GtkWidget* window) {
    g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
    const std::string rule = std::string("window { background-color: ") + kBackground + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

constexpr const char* kLabel = "calmora-label";
constexpr const char* kPage = "calmora-page";

// The window owns a copy of the text and frees it when the key is set again or the window is
// finalized, so pointers read back are only borrowed.
void keep_string(GtkWindow* window, const char* key, const std::string& value) {
    g_object_set_data_full(G_OBJECT(window), key, g_strdup(value.c_str()), g_free);
}

void add_view(GtkWindow* window, WebViews& views, const std::string& page, const std::string& query = "") {
    WebKitWebView* view =
        views.create(static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabel)), page, query);
    GdkRGBA background;
    gdk_rgba_parse(&background, kBackground);
    webkit_web_view_set_background_color(view, &background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Showing a window does not show its children, so the view needs its own call.
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace

void restore_page(GtkWindow* window, WebViews& views) {
    // A window without a child may still have its page loading; checking both keeps a repeated
    // call from adding a second view.
    if (gtk_bin_get_child(GTK_BIN(window)) || page_loading(window)) return;
    add_view(window, views, static_cast<const char*>(g_object_get_data(G_OBJECT(window), kPage)),
             resume_query(GTK_WIDGET(window)));
    load_page_offscreen(window);
}

void set_min_size(GtkWindow* window, int width, int height) {
    const auto area = work_area_of(window);
    const Size size = area ? fitted({width, height}, *area) : Size{width, height};
    GdkGeometry hints{};
    hints.min_width = size.width;
    hints.min_height = size.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

GtkWindow* create_app_window(const WindowConfig& config, WebViews& views, WindowRegistry& registry,
                             const std::string& query) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    keep_made_size(window, {config.width, config.height});
    fit_to(window, work_area_of(window));
    gtk_window_set_resizable(window, config.resizable);
    // The width alone decides: with min_width 0, a min_height of 300 sets no minimum.
    if (config.min_width > 0) set_min_size(window, config.min_width, config.min_height);
    gtk_window_set_keep_above(window, config.keep_above);
    if (config.overlay) lift_into_overlay(window);
    paint_background(GTK_WIDGET(window));
    // Both strings must be in place before add_view, which reads the label back from the window.
    keep_string(window, kLabel, config.label);
    keep_string(window, kPage, config.page);

    add_view(window, views, config.page, query);
    registry.add(config.label, window);
    if (!config.shown) {
        load_page_offscreen(window);
        return window;
    }
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
    return window;
}

GtkWindow* find_or_create_window(const WindowConfig& config, WebViews& views, WindowRegistry& registry,
                                 const char* created_line) {
    // An existing window comes back untouched: the rest of `config` is ignored and nothing is
    // logged.
    if (GtkWindow* window = registry.find(config.label)) return window;
    GtkWindow* window = create_app_window(config, views, registry);
    emit_log(created_line);
    return window;
}

}  // namespace calmora
