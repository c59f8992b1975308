#pragma once
// Creates the web views of the program's windows. All views share one
// ephemeral web context and, through the first view, one web process. Each
// view gets its own channel to the bridge, so that a call always arrives
// with the label of the window it came from.
//
// In automation mode (end-to-end tests) WebKitWebDriver may drive the views:
// a driver's session gets the main window's view, and every view, later
// windows included, is visible to it.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/call_reply.h"
#include "base/gobject_ptr.h"

namespace calmora {

using BridgeHandler = std::function<void(std::string_view label, std::string_view page_uri, std::string_view message,
                                         Respond respond)>;

class WebViews {
public:
    // `frame_origin`: the one foreign origin a page may load in a frame.
    // `automation`: let a WebDriver session control the views.
    WebViews(BridgeHandler handler, std::string frame_origin, bool automation = false);
    ~WebViews();
    WebViews(const WebViews&) = delete;
    WebViews& operator=(const WebViews&) = delete;

    // A view showing calmora://app/<page>, talking to the bridge as `label`;
    // `query` (without "?") goes with the first load only.
    WebKitWebView* create(const std::string& label, const std::string& page, const std::string& query = "");

    // Calls the pages' event delivery in every view that still exists. A
    // hidden view wakes its page only when `key` changes; otherwise it keeps
    // just the latest call and gets it the moment it is shown again.
    void emit(std::string_view event, const std::string& payload_json, std::string_view key);

    struct Channel;

private:
    static void forget_view(gpointer self, GObject* view);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    BridgeHandler handler_;
    std::string frame_origin_;
    bool automation_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitAutomationSession> session_;
    WebKitWebView* first_view_ = nullptr;  // shares its web process with later views
    std::vector<WebKitWebView*> views_;
};

// What a page loaded again as a resume must know of its window that only
// the page showed, as a query parameter ("view=widget"); empty for nothing.
// Kept on the window. UI thread.
void set_resume_state(GtkWindow* window, const std::string& parameter);

// The state set_resume_state keeps on `window`. UI thread.
std::string resume_state(GtkWindow* window);

// The query of a page loaded again in `window`: "resume", and the window's
// state. UI thread.
std::string resume_query(GtkWidget* window);

}  // namespace calmora
