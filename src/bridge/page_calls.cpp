/*
 * A constant table ties each call name to the windows granted it, its argument keys and types, and
 * its handler. A name is first turned into a table entry by find_page_call, and granted then tests
 * that entry against the label of the calling window. Neither lookup decodes arguments or runs a
 * handler. The table has static storage, so the entries and the span handed out stay valid for the
 * whole run.
 */
#include "bridge/page_calls.h"

#include <algorithm>

#include "bridge/call_handlers.h"

namespace calmora {

namespace {

using enum ArgType;
namespace h = handlers;

// Handlers read their arguments by position, so the order within a row matters: for
// "plugin:store|set" index 0 is the name, 1 the key and 2 the value. Reordering a row means
// changing its handler too.
constexpr PageCall kPageCalls[] = {
    // The program's commands.
    {"get_state", kMain | kAlert, {}, h::get_state},
    {"snooze_overtime", kAlert, {{{"minutes", Signed}}}, h::snooze_overtime},
    {"dismiss_overtime", kAlert, {}, h::dismiss_overtime},
    {"get_timer_settings", kMain, {}, h::get_timer_settings},
    {"pause_reminders", kMain, {{{"length", Text}}}, h::pause_reminders},
    {"resume_reminders", kMain, {}, h::resume_reminders},
    {"get_stats", kMain, {{{"since", Signed}}}, h::get_stats},
    {"set_widget_view", kMain, {{{"enabled", Boolean}}}, h::set_widget_view},
    {"set_always_on_top", kMain, {{{"enabled", Boolean}}}, h::set_always_on_top},
    {"log_line", kMain | kAlert | kUnsupported, {{{"message", Text}}}, h::log_line},
    {"get_version", kMain, {}, h::get_version},
    {"quit_app", kMain | kUnsupported, {}, h::quit_app},
    // The history.
    {"set_history_view", kMain, {{{"enabled", Boolean}}}, h::set_history_view},
    {"get_history_totals", kMain, {{{"bounds", Any}}}, h::get_history_totals},
    {"get_history_day", kMain, {{{"from", Signed}, {"to", Signed}}}, h::get_history_day},
    {"export_history", kMain, {}, h::export_history},
    {"delete_history", kMain, {}, h::delete_history},
    // The calling window itself.
    {"plugin:window|hide", kMain, {}, h::window_hide},
    {"plugin:window|minimize", kMain, {}, h::window_minimize},
    {"plugin:window|close", kAlert, {}, h::window_close},
    {"plugin:window|toggle_maximize", kMain, {}, h::window_toggle_maximize},
    {"plugin:window|start_dragging", kMain, {}, h::window_start_dragging},
    {"plugin:window|start_resize_dragging", kMain, {{{"direction", Text}}}, h::window_start_resize_dragging},
    // The settings file and the login entry.
    {"plugin:store|load", kMain, {{{"name", Text}}}, h::store_load},
    {"plugin:store|get", kMain, {{{"name", Text}, {"key", Text}}}, h::store_get},
    {"plugin:store|set", kMain, {{{"name", Text}, {"key", Text}, {"value", Any}}}, h::store_set},
    {"plugin:store|save", kMain, {{{"name", Text}}}, h::store_save},
    {"plugin:autostart|enable", kMain, {}, h::autostart_enable},
    {"plugin:autostart|disable", kMain, {}, h::autostart_disable},
    {"plugin:autostart|is_enabled", kMain, {}, h::autostart_is_enabled},
    // The product web site, in the desktop's browser.
    {"plugin:opener|open_url", kMain | kUnsupported, {{{"url", Text}}}, h::opener_open_url},
};

}  // namespace

std::span<const PageCall> page_calls() { return kPageCalls; }

// The match is exact and case-sensitive, and the first match wins, so a second row with the same
// name would never be reached.
const PageCall* find_page_call(std::string_view name) {
    const auto it = std::ranges::find(kPageCalls, name, &PageCall::name);
    return it == std::end(kPageCalls) ? nullptr : &*it;
}

// A window's position in kWindowPages picks its bit, so that list must keep the order of kMain,
// kAlert and kUnsupported. Position 1 gives bit 2, which is kAlert; "quit_app" holds 1 | 4 = 5,
// and 5 & 2 is 0, so that window is refused. A label not in the list is granted nothing.
bool granted(const PageCall& call, std::string_view window) {
    const auto it = std::ranges::find(kWindowPages, window, &WindowPage::label);
    if (it == kWindowPages.end()) return false;
    const auto bit = static_cast<WindowSet>(1u << (it - kWindowPages.begin()));
    return (call.windows & bit) != 0;
}

}  // namespace calmora
