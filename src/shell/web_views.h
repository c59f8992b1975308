#pragma once
// Creates the web views of the program's windows. All views share one
// ephemeral web context and, through the first view, one web process. Each
// view gets its own channel to the bridge, so that a call always arrives
// with the label of the window it came from.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/commands.h"
#include "shell/gobject_ptr.h"

namespace calmora {

using BridgeHandler =
    std::function<CommandReply(std::string_view label, std::string_view page_uri, std::string_view message)>;

class WebViews {
public:
    // `frame_origin`: the one foreign origin a page may load in a frame.
    WebViews(BridgeHandler handler, std::string frame_origin);
    ~WebViews();
    WebViews(const WebViews&) = delete;
    WebViews& operator=(const WebViews&) = delete;

    // A view showing calmora://app/<page>, talking to the bridge as `label`.
    WebKitWebView* create(const std::string& label, const std::string& page);

    // Calls the pages' event delivery in every view that still exists. A
    // hidden view wakes its page only when `key` changes; otherwise it keeps
    // just the latest call and gets it the moment it is shown again.
    void emit(std::string_view event, const std::string& payload_json, std::string_view key);

    struct Channel;

private:
    static void forget_view(gpointer self, GObject* view);

    BridgeHandler handler_;
    std::string frame_origin_;
    GObjectPtr<WebKitWebContext> context_;
    WebKitWebView* first_view_ = nullptr;  // shares its web process with later views
    std::vector<WebKitWebView*> views_;
};

}  // namespace calmora
