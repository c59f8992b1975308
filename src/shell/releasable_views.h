#pragma once
// The web views of the program's windows, released while every window has
// been hidden for a while and made again when a window is needed. Most of a
// day every window is hidden, and nothing of a web view is needed then: the
// timer runs natively, and the pages only draw. Released, WebKit's web and
// network processes end; a window shown again gets its page back as a
// resume, which shows the program as it is and repeats no start-up work.
// A page with a dialog open (settings being edited, a notice unanswered)
// keeps the views until it closes: released, what was in it would be lost.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_window.h"
#include "base/gobject_ptr.h"
#include "shell/web_views.h"
#include "shell/window_registry.h"

namespace calmora {

class ReleasableViews {
public:
    // `release_after`: how long every window must have been hidden. Under a
    // WebDriver session (`automation`) the views go but their context stays.
    // `released`, if given, hears each release once it is done.
    ReleasableViews(BridgeHandler handler, std::string website, bool automation, WindowRegistry& windows,
                    std::chrono::seconds release_after, std::function<void()> released = {});
    ~ReleasableViews();
    ReleasableViews(const ReleasableViews&) = delete;
    ReleasableViews& operator=(const ReleasableViews&) = delete;

    // The views, made again if they were released. UI thread.
    WebViews& views();
    // Releases the views once `window` and every other window have been
    // hidden for the delay. UI thread.
    void watch(GtkWindow* window);
    // Gives a window about to be shown its page again if it was released. UI thread.
    void restore(GtkWindow* window);
    // The pages' event delivery, to the views there are. UI thread.
    void emit(std::string_view event, const std::string& payload_json, std::string_view key);

private:
    void schedule_release();
    void release();
    void release_now();

    BridgeHandler handler_;
    std::string website_;
    bool automation_;
    WindowRegistry& windows_;
    std::chrono::seconds release_after_;
    std::function<void()> released_;
    std::unique_ptr<WebViews> views_;
    guint release_source_ = 0;
    GObjectPtr<GCancellable> asking_{g_cancellable_new()};
};

}  // namespace calmora
