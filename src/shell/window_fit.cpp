#include "shell/window_fit.h"

#include "shell/window_actions.h"

namespace calmora {

namespace {

constexpr const char* kMadeSize = "calmora-made-size";
// The handler of a resize under way, which moves the window once it resizes.
constexpr const char* kGrowth = "calmora-growth";

// A resize under way and where the window is to end up within its work area.
struct Growth {
    Area work_area;
    Size size;
    Size before;
};

void end_growth(GtkWidget* window) {
    const gulong handler = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), kGrowth));
    if (handler && g_signal_handler_is_connected(window, handler)) g_signal_handler_disconnect(window, handler);
    g_object_set_data(G_OBJECT(window), kGrowth, nullptr);
}

// The move waits for the resize: asked for together with it and with new
// size hints, some window managers (openbox) ended at the minimum size.
gboolean move_once_resizing(GtkWidget* window, GdkEventConfigure* event, gpointer data) {
    const auto* growth = static_cast<const Growth*>(data);
    if (Size{event->width, event->height} == growth->before) return FALSE;  // not resizing yet
    Area now{.width = growth->size.width, .height = growth->size.height};
    gtk_window_get_position(GTK_WINDOW(window), &now.x, &now.y);
    const Area kept = kept_within(now, growth->work_area);
    if (kept.x != now.x || kept.y != now.y) gtk_window_move(GTK_WINDOW(window), kept.x, kept.y);
    end_growth(window);  // frees `growth` once this emission is over
    return FALSE;
}

}  // namespace

std::vector<Area> work_areas(GdkDisplay* display) {
    std::vector<Area> areas;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
}

std::optional<Area> shown_area(GtkWindow* window) {
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
    Area area;
    gtk_window_get_position(window, &area.x, &area.y);
    gtk_window_get_size(window, &area.width, &area.height);
    return area;
}

std::optional<Area> work_area_of(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (const auto shown = shown_area(window)) return work_area_at(work_areas(display), std::nullopt, shown);
    return work_area_at(work_areas(display), pointer_position(display), std::nullopt);
}

void keep_made_size(GtkWindow* window, Size size) {
    g_object_set_data_full(G_OBJECT(window), kMadeSize, new Size(size),
                           [](gpointer size) { delete static_cast<Size*>(size); });
}

Size fit_to(GtkWindow* window, std::optional<Area> work_area) {
    const auto* made = static_cast<const Size*>(g_object_get_data(G_OBJECT(window), kMadeSize));
    Size size;
    if (made) size = work_area ? fitted(*made, *work_area) : *made;
    else gtk_window_get_size(window, &size.width, &size.height);
    // A window that is not resizable keeps at least its default size.
    gtk_window_set_default_size(window, size.width, size.height);
    gtk_window_resize(window, size.width, size.height);
    return size;
}

Area place_within_work_area(GtkWindow* window, const Area& wanted) {
    const auto areas = work_areas(gtk_widget_get_display(GTK_WIDGET(window)));
    const auto area = work_area_at(areas, std::nullopt, wanted);
    const Area kept = area ? kept_within(wanted, *area) : wanted;
    gtk_window_move(window, kept.x, kept.y);
    gtk_window_resize(window, kept.width, kept.height);
    return kept;
}

void resize_within_work_area(GtkWindow* window, Size size) {
    const auto area = work_area_of(window);
    if (!area) {
        gtk_window_resize(window, size.width, size.height);
        return;
    }
    end_growth(GTK_WIDGET(window));
    auto* growth = new Growth{*area, fitted(size, *area), {}};
    gtk_window_get_size(window, &growth->before.width, &growth->before.height);
    const gulong handler = g_signal_connect_data(
        window, "configure-event", G_CALLBACK(move_once_resizing), growth,
        [](gpointer growth, GClosure*) { delete static_cast<Growth*>(growth); }, GConnectFlags{});
    g_object_set_data(G_OBJECT(window), kGrowth, GSIZE_TO_POINTER(handler));
    gtk_window_resize(window, growth->size.width, growth->size.height);
}

}  // namespace calmora
