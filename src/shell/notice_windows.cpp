/*
 * Makes the two notice windows and places them. Each maker goes through find_or_create_window with
 * a fixed configuration that leaves the window hidden, so the caller decides when it appears.
 * Placement then picks a monitor, fits the window to its work area and moves it, unless an overlay
 * surface leaves the position to the compositor.
 */
#include "shell/notice_windows.h"

#include "link/window_pages.h"
#include "shell/monitor_choice.h"
#include "shell/overlay_layer.h"
#include "shell/window_actions.h"
#include "shell/window_fit.h"

namespace calmora {

void centre_where_the_person_is(GtkWindow* notice, GtkWindow* main) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(notice));
    const auto areas = work_areas(display);
    const auto pointer = pointer_position(display);
    // Fitting comes before the overlay test, so an overlay surface is limited to the work area
    // too, though it is never moved from here.
    const auto [width, height] = fit_to(notice, work_area_at(areas, pointer, shown_area(main)));
    if (in_overlay(notice)) return;  // the compositor centres it on the output in use
    // Without monitors there is no point and the window stays put. An 840 × 680 window on a 1920 ×
    // 1080 work area starting at x 1920, y 0 goes to x 1920 + 540 = 2460, y 200.
    if (const auto at = centred_on_monitor(areas, pointer, shown_area(main), width, height))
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
