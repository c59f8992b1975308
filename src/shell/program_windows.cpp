/*
 * Opens, shows and acts on the program's windows by label. The registry finds a window,
 * ReleasableViews supplies the web views and takes them back after a long hide, and a window is
 * shown only once its page has drawn. Since a window can outlive its page, showing one restores
 * the page first.
 */
#include "shell/program_windows.h"

#include "base/log.h"
#include "shell/drawn_show.h"
#include "shell/notice_windows.h"
#include "shell/save_dialog.h"
#include "shell/window_actions.h"

namespace calmora {

// views_ keeps a reference to windows_ and walks it in its destructor, so windows_ must stay
// declared before views_.
ProgramWindows::ProgramWindows(BridgeHandler handler, std::string website, bool automation,
                               std::chrono::seconds release_after, std::function<void()> released)
    : views_(std::move(handler), std::move(website), automation, windows_, release_after, std::move(released)) {}

GtkWindow* ProgramWindows::open_main(bool hidden) {
    return watch_main(create_main_window(views_.views(), windows_, hidden));
}

// Takes the same prev_main_size_ that the widget and history views use, so both work on one saved
// size.
GtkWindow* ProgramWindows::open_main_at(const WindowPlace& place) {
    emit_log("resume: a window is needed — loading its page again");
    return watch_main(create_main_window_at(views_.views(), windows_, prev_main_size_, place));
}

// A main window opened hidden counts as hidden from the start, so watching it can begin the wait
// for release at once.
GtkWindow* ProgramWindows::watch_main(GtkWindow* main) {
    views_.watch(main);
    hide_on_close(main);
    return main;
}

void ProgramWindows::show(std::string_view label, std::string_view reason) {
    if (label != "main") {
        show_notice(label);
        return;
    }
    GtkWindow* main = windows_.find("main");
    if (!main) {
        show_main(windows_, reason);  // says there is none
        return;
    }
    views_.restore(main);
    // The reason is copied because the callback may run after the caller's string is gone.
    show_when_drawn(main, [this, reason = std::string(reason)] { show_main(windows_, reason); });
}

// A window other than the main one comes back with its page if the views
// were released, and shows once its page has drawn, where the person is.
void ProgramWindows::show_notice(std::string_view label) {
    // An existing window is reused, an unknown label does nothing.
    GtkWindow* window = windows_.find(label);
    if (window) views_.restore(window);
    else if (label == "alert") window = alert_window(views_.views(), windows_);
    else if (label == "unsupported") window = unsupported_window(views_.views(), windows_);
    else return;
    // Safe to repeat on each show: a window already watched is skipped.
    views_.watch(window);
    show_when_drawn(window, [this, window] {
        // The main window is looked up when the callback runs, not when the notice was asked for.
        centre_where_the_person_is(window, windows_.find("main"));
        gtk_widget_show(GTK_WIDGET(window));
        gtk_window_present(window);
    });
}

// The result says only whether the window exists, not whether the action took effect. The
// calmora:: prefix is needed because the method hides the free function of the same name.
bool ProgramWindows::act_on_window(std::string_view label, WindowAction action) {
    GtkWindow* window = windows_.find(label);
    if (window) calmora::act_on_window(window, action);
    return window != nullptr;
}

bool ProgramWindows::start_resize_drag(std::string_view label, ResizeEdge edge) {
    GtkWindow* window = windows_.find(label);
    if (window) calmora::start_resize_drag(window, edge);
    return window != nullptr;
}

std::optional<std::filesystem::path> ProgramWindows::choose_export_path(const std::string& suggested) {
    return ask_save_path(windows_.find("main"), suggested);
}

}  // namespace calmora
