#include "shell/notice_windows.h"

#include <vector>

#include "shell/monitor_choice.h"
#include "shell/overlay_layer.h"
#include "link/window_pages.h"
#include "shell/window_actions.h"

namespace calmora {

namespace {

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

}  // namespace

void centre_where_the_person_is(GtkWindow* notice, GtkWindow* main) {
    if (in_overlay(notice)) return;  // the compositor centres it on the output in use
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(notice));
    const auto areas = work_areas(display);
    int width = 0, height = 0;
    gtk_window_get_size(notice, &width, &height);
    if (const auto at = centred_on_monitor(areas, pointer_position(display), shown_area(main), width, height))
        gtk_window_move(notice, at->x, at->y);
}

GtkWindow* alert_window(WebViews& views, WindowRegistry& windows) {
    return find_or_create_window({.label = "alert",
                                  .page = std::string(page_of("alert")),
                                  .title = "Calmora — break",
                                  .width = 840,
                                  .height = 680,
                                  .resizable = false,
                                  .keep_above = true,
                                  .overlay = true,
                                  .shown = false},
                                 views, windows, "break window created");
}

GtkWindow* unsupported_window(WebViews& views, WindowRegistry& windows) {
    return find_or_create_window({.label = "unsupported",
                                  .page = std::string(page_of("unsupported")),
                                  .title = "Calmora — unsupported system",
                                  .width = 560,
                                  .height = 500,
                                  .resizable = false,
                                  .keep_above = true,
                                  .overlay = true,
                                  .shown = false},
                                 views, windows, "unsupported-system window created");
}

}  // namespace calmora
