#pragma once
// The handlers behind the table of page calls, one per call; the table
// has decoded their arguments, in its order, before they run. The core's main thread.

#include <string_view>

#include "bridge/page_calls.h"

namespace calmora::handlers {

using Json = nlohmann::json;

using Handler = CallReply(const CallArgs& args, CallContext& ctx, std::string_view window);
using Later = void(const CallArgs& args, CallContext& ctx, std::string_view window, Respond respond);

// The program's commands (engine_calls.cpp).
Handler get_state;
Handler snooze_overtime;
Handler dismiss_overtime;
Handler get_timer_settings;
Handler pause_reminders;
Handler resume_reminders;
Handler get_stats;
Handler set_widget_view;
Handler set_always_on_top;
Handler log_line;
Handler get_version;
Handler quit_app;

// The history (history_calls.cpp).
Handler set_history_view;
Handler get_history_totals;
Handler get_history_day;
Later export_history;
Handler delete_history;

// The plugin operations (plugin_calls.cpp).
Handler window_hide;
Handler window_minimize;
Handler window_close;
Handler window_toggle_maximize;
Handler window_start_dragging;
Handler window_start_resize_dragging;
Handler store_load;
Handler store_get;
Handler store_set;
Handler store_save;
Handler autostart_enable;
Handler autostart_disable;
Handler autostart_is_enabled;
Handler opener_open_url;

}  // namespace calmora::handlers
