#include "shell/releasable_views.h"

#include <malloc.h>

#include <string_view>

#include "base/log.h"
#include "shell/drawn_show.h"

namespace calmora {

namespace {

constexpr const char* kWatched = "calmora-visibility-watched";

// A page loading off screen counts as shown: its window is about to be.
bool any_shown(WindowRegistry& windows) {
    for (GtkWindow* window : windows.all()) {
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) || page_loading(window)) return true;
    }
    return false;
}

}  // namespace

ReleasableViews::ReleasableViews(BridgeHandler handler, std::string website, bool automation, WindowRegistry& windows,
                                 std::chrono::seconds release_after, std::function<void()> released)
    : handler_(std::move(handler)),
      website_(std::move(website)),
      automation_(automation),
      windows_(windows),
      release_after_(release_after),
      released_(std::move(released)) {}

ReleasableViews::~ReleasableViews() {
    g_cancellable_cancel(asking_.get());
    if (release_source_) g_source_remove(release_source_);
    for (GtkWindow* window : windows_.all()) g_signal_handlers_disconnect_by_data(window, this);
}

WebViews& ReleasableViews::views() {
    if (!views_) views_ = std::make_unique<WebViews>(handler_, website_, automation_);
    return *views_;
}

void ReleasableViews::restore(GtkWindow* window) {
    if (!window || gtk_bin_get_child(GTK_BIN(window)) || page_loading(window)) return;
    emit_log("resume: a window is needed — loading its page again");
    restore_page(window, views());
}

void ReleasableViews::emit(std::string_view event, const std::string& payload_json, std::string_view key) {
    if (views_) views_->emit(event, payload_json, key);
}

// Hiding the last shown window starts the wait; showing any window ends it.
void ReleasableViews::watch(GtkWindow* window) {
    if (!window || g_object_get_data(G_OBJECT(window), kWatched)) return;
    g_object_set_data(G_OBJECT(window), kWatched, this);
    g_signal_connect_swapped(window, "map", G_CALLBACK(+[](ReleasableViews* self) {
                                 if (self->release_source_) g_source_remove(std::exchange(self->release_source_, 0));
                             }),
                             this);
    g_signal_connect_swapped(window, "unmap", G_CALLBACK(+[](ReleasableViews* self) { self->schedule_release(); }),
                             this);
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) schedule_release();  // never shown yet
}

void ReleasableViews::schedule_release() {
    if (release_source_ || !views_ || any_shown(windows_)) return;
    release_source_ = g_timeout_add_seconds(
        static_cast<guint>(release_after_.count()),
        +[](gpointer self) -> gboolean {
            auto* views = static_cast<ReleasableViews*>(self);
            views->release_source_ = 0;
            views->release();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Asks the main page first, as its dialogs hold what a person was doing;
// a page that cannot answer holds nothing.
void ReleasableViews::release() {
    if (!views_ || any_shown(windows_)) return;
    GtkWindow* main = windows_.find("main");
    GtkWidget* view = main ? gtk_bin_get_child(GTK_BIN(main)) : nullptr;
    if (!view) {
        release_now();
        return;
    }
    constexpr std::string_view kAsk = "document.body.dataset.dialog === 'open'";
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), kAsk.data(), static_cast<gssize>(kAsk.size()), nullptr, nullptr, asking_.get(),
        +[](GObject* view, GAsyncResult* result, gpointer self) {
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) open =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the views are gone already
            auto* views = static_cast<ReleasableViews*>(self);
            if (open && jsc_value_is_boolean(open) && jsc_value_to_boolean(open)) {
                emit_log("release: a dialog is open on the main page — keeping the web views");
                views->schedule_release();
                return;
            }
            views->release_now();
        },
        this);
}

// The windows stay, with their size, place and state; only their views go,
// and with the last of them and their context WebKit's web and network
// processes. A driver's session lives in the context: under one it stays.
void ReleasableViews::release_now() {
    if (!views_ || any_shown(windows_)) return;
    logf("release: every window hidden for {} s — releasing the web views", release_after_.count());
    for (GtkWindow* window : windows_.all()) {
        if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_destroy(view);
    }
    if (!automation_) views_.reset();
    malloc_trim(0);  // what the views held goes back to the system, not to the heap's free lists
    if (released_) released_();
}

}  // namespace calmora
