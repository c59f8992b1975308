/*
 * Carries out window actions through GTK calls that return no result to the caller. Both drags,
 * move and resize, first ask for the pointer on the window's own display and do nothing when there
 * is none. The exported pointer_position takes just a display, so it also works without a window.
 */
#include "shell/window_actions.h"

#include <array>

namespace calmora {

namespace {

// In the order of ResizeEdge.
constexpr std::array<GdkWindowEdge, 8> kGdkEdges{
    GDK_WINDOW_EDGE_NORTH,      GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,
    GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST,
};

// A drag asked for by a page starts where the pointer is.
std::optional<Point> pointer_of(GtkWindow* window) {
    return pointer_position(gtk_widget_get_display(GTK_WIDGET(window)));
}

}  // namespace

std::optional<Point> pointer_position(GdkDisplay* display) {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    Point at;
    // Gives root-window coordinates, which the begin-drag calls expect; the null skips the screen.
    gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
    return at;
}

void act_on_window(GtkWindow* window, WindowAction action) {
    switch (action) {
        case WindowAction::Hide: gtk_widget_hide(GTK_WIDGET(window)); break;
        case WindowAction::Minimize: gtk_window_iconify(window); break;
        case WindowAction::Close: gtk_window_close(window); break;
        case WindowAction::ToggleMaximize:
            // Reads the state last reported by the window manager, so a toggle sent before an
            // earlier one took effect can repeat it.
            if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
            else gtk_window_maximize(window);
            break;
        case WindowAction::StartDragging:
            if (const auto at = pointer_of(window))
                gtk_window_begin_move_drag(window, 1, at->x, at->y, GDK_CURRENT_TIME);
            break;
    }
}

void start_resize_drag(GtkWindow* window, ResizeEdge edge) {
    // The enum's value is the array index, so both must keep one order: value 4 picks
    // GDK_WINDOW_EDGE_NORTH_WEST.
    if (const auto at = pointer_of(window))
        gtk_window_begin_resize_drag(window, kGdkEdges[static_cast<size_t>(edge)], 1, at->x, at->y, GDK_CURRENT_TIME);
}

}  // namespace calmora
