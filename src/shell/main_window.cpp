#include "shell/main_window.h"

#include <algorithm>

#include "base/log.h"
#include "link/window_pages.h"
#include "shell/window_fit.h"

namespace calmora {

namespace {

constexpr int kWidth = 460, kHeight = 600;
constexpr int kMinWidth = 400, kMinHeight = 460;
constexpr int kWidgetWidth = 300, kWidgetHeight = 384;
constexpr int kHistoryWidth = 760, kHistoryHeight = 680;
constexpr int kHistoryMinWidth = 640, kHistoryMinHeight = 560;

// The window's size now, kept to be given back.
void save_size(GtkWindow* window, PrevMainSize& prev) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    std::lock_guard lock(prev.mutex);
    if (width > 0 && height > 0)
        prev.size = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

// The size kept by save_size, given back; the usual size if none was kept.
void restore_size(GtkWindow* window, PrevMainSize& prev) {
    std::optional<std::pair<uint32_t, uint32_t>> saved;
    {
        std::lock_guard lock(prev.mutex);
        saved = std::exchange(prev.size, std::nullopt);
    }
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    if (saved) {
        resize_within_work_area(window, {static_cast<int>(saved->first) / scale,
                                         static_cast<int>(saved->second) / scale});
    } else {
        resize_within_work_area(window, {kWidth, kHeight});
    }
}

void enter_widget_view(GtkWindow* window, PrevMainSize& prev) {
    save_size(window, prev);
    gtk_window_set_resizable(window, FALSE);
    set_min_size(window, kWidgetWidth, kWidgetHeight);
    // A window that is not resizable keeps at least its default size.
    gtk_window_set_default_size(window, kWidgetWidth, kWidgetHeight);
    gtk_window_resize(window, kWidgetWidth, kWidgetHeight);
    set_resume_state(window, "view=widget");
}

void leave_widget_view(GtkWindow* window, PrevMainSize& prev) {
    set_resume_state(window, "");
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_default_size(window, kWidth, kHeight);
    restore_size(window, prev);
    set_min_size(window, kMinWidth, kMinHeight);
    gtk_widget_hide(GTK_WIDGET(window));
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

// The history needs more room than the timer: the window grows to at least
// the history's size, or to its work area where that is smaller (the page
// scrolls then), and a page loaded again into it opens the history.
void enter_history_view(GtkWindow* window, PrevMainSize& prev) {
    save_size(window, prev);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    set_min_size(window, kHistoryMinWidth, kHistoryMinHeight);
    resize_within_work_area(window, {std::max(width, kHistoryWidth), std::max(height, kHistoryHeight)});
    set_resume_state(window, "view=history");
}

void leave_history_view(GtkWindow* window, PrevMainSize& prev) {
    set_resume_state(window, "");
    set_min_size(window, kMinWidth, kMinHeight);
    restore_size(window, prev);
}

constexpr const char* kKeepAbove = "calmora-keep-above";

// The window manager forgets a window's always-on-top state when the window
// is hidden, so the wanted state is given again each time it is shown.
gboolean keep_above_again(GtkWidget* widget, GdkEvent*, gpointer) {
    const bool wanted = g_object_get_data(G_OBJECT(widget), kKeepAbove) != nullptr;
    gtk_window_set_keep_above(GTK_WINDOW(widget), wanted);
    return FALSE;
}

// GTK forgets where a hidden window was, and the window manager then places
// it anew: where it was last seen is kept while it is shown and given back
// each time it is shown again (where the desktop lets a program place its
// windows; on Wayland the compositor decides).
struct Place {
    bool known = false;
    int x = 0, y = 0;
};

gboolean remember_place(GtkWidget* widget, GdkEvent*, gpointer data) {
    if (!gtk_widget_get_mapped(widget)) return FALSE;
    auto* place = static_cast<Place*>(data);
    gtk_window_get_position(GTK_WINDOW(widget), &place->x, &place->y);
    place->known = true;
    return FALSE;
}

void give_place_back(GtkWidget* widget, gpointer data) {
    const auto* place = static_cast<Place*>(data);
    if (place->known) gtk_window_move(GTK_WINDOW(widget), place->x, place->y);
}

constexpr const char* kPlace = "calmora-place";

void keep_place(GtkWindow* window) {
    auto* place = new Place{};
    g_object_set_data_full(G_OBJECT(window), kPlace, place, [](gpointer p) { delete static_cast<Place*>(p); });
    g_signal_connect(window, "configure-event", G_CALLBACK(remember_place), place);
    g_signal_connect(window, "show", G_CALLBACK(give_place_back), place);
}

GtkWindow* make_main_window(const WindowConfig& config, WebViews& views, WindowRegistry& registry,
                            const std::string& query = "") {
    GtkWindow* window = create_app_window(config, views, registry, query);
    g_signal_connect(window, "map-event", G_CALLBACK(keep_above_again), nullptr);
    keep_place(window);
    return window;
}

}  // namespace

WindowConfig main_window_config() {
    return WindowConfig{
        .label = "main",
        .page = std::string(page_of("main")),
        .title = "Calmora",
        .width = kWidth,
        .height = kHeight,
        .min_width = kMinWidth,
        .min_height = kMinHeight,
    };
}

void hide_on_close(GtkWindow* window) {
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                         gtk_widget_hide(widget);
                         return TRUE;  // keep the window, its page and its state
                     }),
                     nullptr);
}

void show_main(WindowRegistry& windows, std::string_view reason) {
    logf("reopen: {} — showing the main window (show_main)", reason);
    GtkWindow* window = windows.find("main");
    if (!window) {
        emit_log("reopen: no 'main' window found to show");
        return;
    }
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

void set_widget_view(WindowRegistry& windows, PrevMainSize& prev, bool enabled) {
    GtkWindow* window = windows.find("main");
    if (!window) return;
    if (enabled) enter_widget_view(window, prev);
    else leave_widget_view(window, prev);
}

void set_history_view(WindowRegistry& windows, PrevMainSize& prev, bool enabled) {
    GtkWindow* window = windows.find("main");
    if (!window) return;
    if (enabled) enter_history_view(window, prev);
    else leave_history_view(window, prev);
}

GtkWindow* create_main_window(WebViews& views, WindowRegistry& registry, bool hidden) {
    auto config = main_window_config();
    config.shown = !hidden;
    return make_main_window(config, views, registry);
}

void set_always_on_top(WindowRegistry& windows, bool enabled) {
    GtkWindow* window = windows.find("main");
    if (!window) return;
    g_object_set_data(G_OBJECT(window), kKeepAbove, enabled ? window : nullptr);
    gtk_window_set_keep_above(window, enabled);
}

GtkWindow* create_main_window_at(WebViews& views, WindowRegistry& registry, PrevMainSize& prev,
                                 const WindowPlace& place) {
    auto config = main_window_config();
    config.shown = false;
    GtkWindow* window =
        make_main_window(config, views, registry, "resume" + (place.resume.empty() ? "" : "&" + place.resume));
    // The monitors may have changed since, or the scale: the place kept is
    // fitted to the work area it is now in.
    const Area at = place_within_work_area(window, {place.x, place.y, place.width, place.height});
    auto* kept = static_cast<Place*>(g_object_get_data(G_OBJECT(window), kPlace));
    *kept = {true, at.x, at.y};
    set_always_on_top(registry, place.above);
    if (place.resume == "view=widget") enter_widget_view(window, prev);
    else set_resume_state(window, place.resume);
    return window;
}

WindowPlace place_of(GtkWindow* window) {
    WindowPlace place;
    if (const auto* kept = static_cast<const Place*>(g_object_get_data(G_OBJECT(window), kPlace)); kept && kept->known)
        place.x = kept->x, place.y = kept->y;
    else
        gtk_window_get_position(window, &place.x, &place.y);
    gtk_window_get_size(window, &place.width, &place.height);
    place.above = g_object_get_data(G_OBJECT(window), kKeepAbove) != nullptr;
    place.resume = resume_state(window);
    return place;
}

}  // namespace calmora
