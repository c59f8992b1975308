// The plugin operations: the calling window, the pages' settings files, the
// login entry and the URL opener.

#include <algorithm>

#include "base/data_folder.h"
#include "base/enum_named.h"
#include "bridge/call_handlers.h"
#include "bridge/login_entry.h"
#include "link/url_policy.h"

namespace calmora::handlers {

namespace {

using reply::answer;
using reply::failure;

// The label is that of the calling window, never an argument, so a page can act only on its own
// window. A false result from the desktop is reported as a window that was not found; success
// resolves with null.
CallReply on_window(CallContext& ctx, std::string_view window, WindowAction action) {
    if (!ctx.desktop.act_on_window(window, action)) return failure("window " + std::string(window) + " not found");
    return answer(nullptr);
}

// The store the call names, read from its file on first use.
std::expected<SettingsStore*, std::string> named_store(const CallArgs& args, CallContext& ctx) {
    // Index 0 must be the store name in every "plugin:store" row. The pointer leads into the map
    // inside ctx.stores, whose elements stay in place as others are added, so a value set by one
    // call is there for a later save.
    return ctx.stores.load(args.at<std::string>(0));
}

}  // namespace

CallReply window_hide(const CallArgs&, CallContext& ctx, std::string_view window) {
    return on_window(ctx, window, WindowAction::Hide);
}

CallReply window_minimize(const CallArgs&, CallContext& ctx, std::string_view window) {
    return on_window(ctx, window, WindowAction::Minimize);
}

CallReply window_close(const CallArgs&, CallContext& ctx, std::string_view window) {
    return on_window(ctx, window, WindowAction::Close);
}

CallReply window_toggle_maximize(const CallArgs&, CallContext& ctx, std::string_view window) {
    return on_window(ctx, window, WindowAction::ToggleMaximize);
}

CallReply window_start_dragging(const CallArgs&, CallContext& ctx, std::string_view window) {
    return on_window(ctx, window, WindowAction::StartDragging);
}

// The direction is checked before the desktop is asked for anything. An unknown name is reported
// as bad arguments, while a missing window is an ordinary failure.
CallReply window_start_resize_dragging(const CallArgs& args, CallContext& ctx, std::string_view window) {
    const auto& direction = args.at<std::string>(0);
    const auto edge = enum_named<ResizeEdge>(kResizeEdgeNames, direction);
    if (!edge) return reply::bad_arguments("unknown resize direction " + direction);
    if (!ctx.desktop.start_resize_drag(window, *edge)) return failure("window " + std::string(window) + " not found");
    return answer(nullptr);
}

// Answers with the store's own name, which is what the other store calls take as their first
// argument. An unreadable file still loads, as an empty store; only a refused name fails here.
CallReply store_load(const CallArgs& args, CallContext& ctx, std::string_view) {
    auto store = named_store(args, ctx);
    if (!store) return failure(store.error());
    return answer(nlohmann::json(args.at<std::string>(0)));
}

CallReply store_get(const CallArgs& args, CallContext& ctx, std::string_view) {
    auto store = named_store(args, ctx);
    if (!store) return failure(store.error());
    // A missing key answers null, just as a stored null does. The value is serialised straight
    // from the ordered JSON type, so objects keep their stored key order.
    return reply::resolved((*store)->get(args.at<std::string>(1)).value_or(nullptr).dump());
}

// Changes the store in memory only; the file is untouched until store_save. When the new value
// would make the file unreadable, the old value stays and the page gets the refusal.
CallReply store_set(const CallArgs& args, CallContext& ctx, std::string_view) {
    auto store = named_store(args, ctx);
    if (!store) return failure(store.error());
    return reply::from((*store)->set(args.at<std::string>(1), StoreJson(args.at<nlohmann::json>(2))));
}

// The timer follows the settings file's save even when the file cannot be
// written: the store holds the person's choice for the run.
CallReply store_save(const CallArgs& args, CallContext& ctx, std::string_view) {
    auto store = named_store(args, ctx);
    if (!store) return failure(store.error());
    const auto saved = (*store)->save();
    // Other stores do not touch the timer. The settings are taken from the store in memory, so
    // they include values set since the file was last written. ctx.timer_settings is brought up to
    // date as well, so saving again without a change sets nothing on the timer.
    if (args.at<std::string>(0) == kSettingsFile) follow_saved_settings(ctx.timer, ctx.stores, ctx.timer_settings);
    return reply::from(saved);
}

// The program path is worked out anew on each call, so enabling again after the program has moved
// writes the current path. A path the entry cannot use comes back as a failure.
CallReply autostart_enable(const CallArgs&, CallContext&, std::string_view) {
    const auto home = home_dir();
    if (!home) return failure("no home folder");
    return reply::from(enable_login_entry(*home, login_program_path(process_env)));
}

CallReply autostart_disable(const CallArgs&, CallContext&, std::string_view) {
    const auto home = home_dir();
    if (!home) return failure("no home folder");
    return reply::from(disable_login_entry(*home));
}

// No flag is kept in the context: the answer is looked up under the home folder on each call.
CallReply autostart_is_enabled(const CallArgs&, CallContext&, std::string_view) {
    const auto home = home_dir();
    if (!home) return failure("no home folder");
    return answer(nlohmann::json(is_login_entry_enabled(*home)));
}

CallReply opener_open_url(const CallArgs& args, CallContext& ctx, std::string_view) {
    const auto& url = args.at<std::string>(0);
    // Both tests must pass before the desktop is asked: the URL policy, and the same origin as the
    // configured web site. A URL that the policy allows but that lies on another site is therefore
    // refused.
    if (!url_allowed(url) || !on_origin(url, ctx.website)) return failure("opening " + url + " is not allowed");
    return reply::from(ctx.desktop.open_url(url));
}

}  // namespace calmora::handlers
