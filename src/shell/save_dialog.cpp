/*
 * Runs the native file chooser and turns its result into an optional path; it only picks a name
 * and writes no file.
 */
#include "shell/save_dialog.h"

#include "base/gobject_ptr.h"

namespace calmora {

std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& suggested) {
    GObjectPtr<GtkFileChooserNative> dialog(
        gtk_file_chooser_native_new("Export history", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Export", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested.c_str());
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    g_autofree char* path = gtk_file_chooser_get_filename(chooser);
    // An accepted choice with no local path also gives null, and counts as a cancel.
    if (!path) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace calmora
