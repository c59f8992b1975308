#include "shell/overlay_layer.h"

#include <gtk-layer-shell.h>

#include <string>

#include "base/app_info.h"

namespace calmora {

bool lift_into_overlay(GtkWindow* window) {
    if (!gtk_layer_is_supported()) return false;
    gtk_layer_init_for_window(window);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_namespace(window, std::string(kAppId).c_str());
    // Keys reach it once the person clicks it; it never takes the keyboard
    // from the window they are typing in.
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    return true;
}

bool in_overlay(GtkWindow* window) { return gtk_layer_is_layer_window(window); }

}  // namespace calmora
