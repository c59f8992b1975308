/*
 * Finds or makes the history window under its registry label, and runs the modal save dialog for
 * an export. Closing the window only hides it, so later calls find the same one with its page
 * intact.
 */
#include "shell/history_window.h"

#include "bridge/page_calls.h"
#include "shell/gobject_ptr.h"
#include "shell/main_window.h"

namespace calmora {

GtkWindow* history_window(WebViews& views, WindowRegistry& windows) {
    if (GtkWindow* window = windows.find("history")) return window;
    GtkWindow* window = find_or_create_window({.label = "history",
                                               .page = std::string(page_of("history")),
                                               .title = "Calmora — history",
                                               .width = 760,
                                               .height = 680,
                                               .min_width = 640,
                                               .min_height = 560,
                                               .centred = true,
                                               .shown = false},
                                              views, windows, "history window created");
    // Reached only when the lookup above found no window, so repeated calls do not connect the
    // close handler again.
    hide_on_close(window);
    return window;
}

std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& suggested) {
    // A native chooser is not a widget and no parent owns it; this pointer drops the reference on
    // every return path.
    GObjectPtr<GtkFileChooserNative> dialog(
        gtk_file_chooser_native_new("Export history", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Export", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested.c_str());
    // Blocks its caller while a nested main loop runs, so other events are still handled
    // meanwhile. Closing the dialog counts as cancelling.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    g_autofree char* path = gtk_file_chooser_get_filename(chooser);
    // Null when the chosen place has no local path.
    if (!path) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace calmora
