#include "shell/web_views.h"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/app_info.h"
#include "base/log.h"
#include "link/url_policy.h"
#include "shell/context_menu.h"
#include "shell/page_scheme.h"

namespace calmora {

namespace {

constexpr const char* kBridgeWorld = "calmora-bridge";
constexpr const char* kBridgeSignal = "script-message-with-reply-received::calmora";
constexpr std::string_view kPageRoot = "calmora://app/";

std::string relay_source() {
    g_autoptr(GBytes) bytes =
        g_resources_lookup_data("/com/calmora/app/shell/relay.js", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data, size);
}

bool own_page(const char* uri) { return uri && std::string_view(uri).starts_with(kPageRoot); }

// Navigation stays on the program's pages, except frames of the one foreign
// origin the pages embed; no page may open new windows. No page is ever
// reloaded: a reload would run its start-up work again, and the main page's
// would restart the session in progress.
bool navigation_allowed(WebKitNavigationPolicyDecision* decision, const std::string& frame_origin) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD &&
           (own_page(uri) || on_origin(uri, frame_origin));
}

constexpr const char* kAwaitedLoad = "calmora-awaited-load";

// The program's own loads of a view's page: only they may change what the
// top frame shows. A page that sets its own location would otherwise run
// its start-up again (and restart the session's countdown), take up
// another window's page, or fake a resume.
void load_page(WebKitWebView* view, const std::string& uri) {
    g_object_set_data_full(G_OBJECT(view), kAwaitedLoad, g_strdup(uri.c_str()), g_free);
    webkit_web_view_load_uri(view, uri.c_str());
}

// True once for the address the program asked the view to load.
bool awaited_load(WebKitWebView* view, const char* uri) {
    g_autofree char* awaited = static_cast<char*>(g_object_steal_data(G_OBJECT(view), kAwaitedLoad));
    return awaited && uri && std::string_view(awaited) == uri;
}

// A navigation's response decides which frame it lands in: a top frame shows
// only the page the program loaded into it. Nothing is ever saved: a
// response to be saved rather than shown (an attachment, or a type no view
// can show) is refused.
bool response_allowed(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    auto* response = webkit_response_policy_decision_get_response(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision) &&
        !awaited_load(view, webkit_uri_response_get_uri(response)))
        return false;
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    g_autofree char* disposition = nullptr;
    return !(headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
             g_ascii_strcasecmp(disposition, "attachment") == 0);
}

gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer frame_origin) {
    bool allowed = false;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        allowed = navigation_allowed(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                                     *static_cast<const std::string*>(frame_origin));
    else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        allowed = response_allowed(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Which window a view belongs to and the page it shows, kept on the view.
struct ViewPage {
    std::string label;
    std::string uri;
};

constexpr const char* kViewPage = "calmora-view-page";
constexpr const char* kResumeState = "calmora-resume-state";

const ViewPage& view_page(WebKitWebView* view) {
    return *static_cast<const ViewPage*>(g_object_get_data(G_OBJECT(view), kViewPage));
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
    }
    return "ended by the program";
}

// Should a view's top frame ever show anything else, its own page comes
// back. A view whose web process died would otherwise keep its last frame
// for good; its page is loaded again as a resume, not as a program start.
void keep_own_page(WebKitWebView* view, std::string label, std::string uri) {
    g_object_set_data_full(G_OBJECT(view), kViewPage, new ViewPage{std::move(label), std::move(uri)},
                           [](gpointer page) { delete static_cast<ViewPage*>(page); });
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_COMMITTED && !own_page(webkit_web_view_get_uri(view)))
                             load_page(view, view_page(view).uri + "?" +
                                                 resume_query(gtk_widget_get_toplevel(GTK_WIDGET(view))));
                     }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                         const auto& page = view_page(view);
                         logf("web process of window '{}' {} — loading its page again", page.label,
                              termination_text(reason));
                         const auto uri = page.uri + "?" + resume_query(gtk_widget_get_toplevel(GTK_WIDGET(view)));
                         load_page(view, uri);
                     }),
                     nullptr);
}

// The latest call a hidden view has not had yet, and the key of the last
// call it was given; kept on the view, so it lives and dies with it.
struct HeldCall {
    std::string script;
    std::string key;
};

constexpr const char* kHeldCall = "calmora-held-call";

HeldCall& held_call(WebKitWebView* view) {
    return *static_cast<HeldCall*>(g_object_get_data(G_OBJECT(view), kHeldCall));
}

void run_script(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void hold_calls_while_hidden(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), kHeldCall, new HeldCall{},
                           [](gpointer held) { delete static_cast<HeldCall*>(held); });
    g_signal_connect(view, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         auto* view = WEBKIT_WEB_VIEW(widget);
                         if (auto script = std::exchange(held_call(view).script, {}); !script.empty())
                             run_script(view, script);
                     }),
                     nullptr);
}

// A rejection carries plain text; the dispatcher's own errors are JSON strings.
std::string error_text(const CallReply& reply) {
    if (reply.kind != CallReply::Kind::Rejected) return reply.payload;
    const auto parsed = nlohmann::json::parse(reply.payload, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : reply.payload;
}

// A page call's reply, kept until its answer comes; the page's promise
// waits for it.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void give(const CallReply& answer) {
        if (answer.kind == CallReply::Kind::Resolved) {
            g_autoptr(JSCValue) result = jsc_value_new_from_json(context_.get(), answer.payload.c_str());
            webkit_script_message_reply_return_value(reply_, result);
        } else {
            webkit_script_message_reply_return_error_message(reply_, error_text(answer).c_str());
        }
    }

private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
};

// "1.0.2" as the three numbers a driver session reports; missing ones are 0.
WebKitApplicationInfo* application_info() {
    guint64 parts[3] = {0, 0, 0};
    const char* at = kVersion.data();
    const char* end = at + kVersion.size();
    for (auto& part : parts) {
        at = std::from_chars(at, end, part).ptr;
        if (at == end || *at != '.') break;
        ++at;
    }
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(kProductName).c_str());
    webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
    return info;
}

// A driver closes every view it knows when its session ends, and fails
// ("no such window") unless the view really goes: hiding is not enough, so
// here even the main window is destroyed. The driver kills the program
// right after; a user's close still only hides the main window.
void destroy_window_of(WebKitWebView* view, gpointer) { gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

}  // namespace

struct WebViews::Channel {
    const BridgeHandler* handler;
    std::string label;
    WebKitWebView* view;

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        const auto* channel = static_cast<Channel*>(data);
        g_autofree char* message = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        const char* uri = webkit_web_view_get_uri(channel->view);
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        (*channel->handler)(channel->label, uri ? uri : "", message ? message : "",
                            [pending](const CallReply& answer) { pending->give(answer); });
        return TRUE;
    }
};

WebViews::WebViews(BridgeHandler handler, std::string frame_origin, bool automation)
    : handler_(std::move(handler)),
      frame_origin_(std::move(frame_origin)),
      automation_(automation),
      context_(webkit_web_context_new_ephemeral()) {
    register_page_scheme(context_.get(), frame_origin_);
    // The program saves nothing a page offers; a download that starts anyway
    // (a link with a download attribute) ends at once.
    g_signal_connect(context_.get(), "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) { webkit_download_cancel(download); }),
                     nullptr);
    if (automation_) {
        // Only before the first view: WebKit decides then whether a driver may connect.
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

WebViews::~WebViews() {
    for (auto* view : views_) g_object_weak_unref(G_OBJECT(view), forget_view, this);
    // Views may keep the context, and with it the session, alive after us.
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    if (session_) g_signal_handlers_disconnect_by_data(session_.get(), this);
}

void WebViews::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* views = static_cast<WebViews*>(self);
    if (views->session_) g_signal_handlers_disconnect_by_data(views->session_.get(), views);
    views->session_.reset(WEBKIT_AUTOMATION_SESSION(g_object_ref(session)));
    g_autoptr(WebKitApplicationInfo) info = application_info();
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), views);
}

// The driver's first window is the main window, which already exists.
WebKitWebView* WebViews::on_create_web_view(WebKitAutomationSession*, gpointer self) {
    WebKitWebView* view = static_cast<WebViews*>(self)->first_view_;
    if (!view) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) {
        gtk_widget_show(top);
        gtk_window_present(GTK_WINDOW(top));
    }
    return view;
}

void WebViews::forget_view(gpointer self, GObject* object) {
    auto* views = static_cast<WebViews*>(self);
    auto* view = reinterpret_cast<WebKitWebView*>(object);
    std::erase(views->views_, view);
    if (views->first_view_ == view) views->first_view_ = views->views_.empty() ? nullptr : views->views_.front();
}

WebKitWebView* WebViews::create(const std::string& label, const std::string& page, const std::string& query) {
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    const std::string relay = relay_source();
    const char* const allow[] = {"calmora://app/*", nullptr};
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "calmora", kBridgeWorld);

    g_autoptr(WebKitSettings) settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-page-cache", FALSE, "enable-html5-local-storage", FALSE,
        "enable-html5-database", FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "javascript-can-open-windows-automatically", FALSE,
        // Features no page uses stay off, so nothing can reach them.
        "enable-webgl", FALSE, "enable-media", FALSE, "enable-mediasource", FALSE, "enable-webaudio", FALSE,
        "enable-media-stream", FALSE, "enable-fullscreen", FALSE, "enable-site-specific-quirks", FALSE,
        // Without a GPU, GL compositing runs in software and costs the web
        // process about 70 MiB; these small pages look the same without it.
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    // A related view is controlled by automation when the first view is.
    const gboolean automated = automation_;
    auto* view = WEBKIT_WEB_VIEW(
        first_view_ ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_, "user-content-manager", content,
                                   "settings", settings, nullptr)
                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content,
                                   "settings", settings, "is-controlled-by-automation", automated, nullptr));
    auto* channel = new Channel{&handler_, label, view};
    g_signal_connect_data(
        content, kBridgeSignal, G_CALLBACK(Channel::on_message), channel,
        [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags{});
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &frame_origin_);
    const std::string page_uri = std::string(kPageRoot) + page;
    keep_own_page(view, label, page_uri);
    limit_context_menu(view);
    hold_calls_while_hidden(view);
    if (automation_) g_signal_connect(view, "close", G_CALLBACK(destroy_window_of), nullptr);
    g_object_weak_ref(G_OBJECT(view), forget_view, this);
    views_.push_back(view);
    if (!first_view_) first_view_ = view;
    load_page(view, query.empty() ? page_uri : page_uri + "?" + query);
    return view;
}

void WebViews::emit(std::string_view event, const std::string& payload_json, std::string_view key) {
    const std::string script = "window.__calmoraDeliver && window.__calmoraDeliver(" +
                               nlohmann::json(std::string(event)).dump() + ", " + payload_json + ")";
    for (auto* view : views_) {
        // Only the program's own pages hear its events.
        if (!own_page(webkit_web_view_get_uri(view))) continue;
        auto& held = held_call(view);
        const bool new_key = held.key != key;
        held.key = key;
        if (gtk_widget_get_mapped(GTK_WIDGET(view)) || new_key) {
            held.script.clear();
            run_script(view, script);
        } else {
            held.script = script;
        }
    }
}

void set_resume_state(GtkWindow* window, const std::string& parameter) {
    g_object_set_data_full(G_OBJECT(window), kResumeState, g_strdup(parameter.c_str()), g_free);
}

std::string resume_state(GtkWindow* window) {
    const auto* state = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kResumeState));
    return state ? state : "";
}

std::string resume_query(GtkWidget* window) {
    std::string query = "resume";
    if (const auto* state = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kResumeState)); state && *state)
        query.append("&").append(state);
    return query;
}

}  // namespace calmora
