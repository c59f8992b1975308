// The program's own commands: the timer, today's totals, the main window's
// views, the log, the version and the end of the program.

#include "base/app_info.h"
#include "base/clock.h"
#include "base/log.h"
#include "bridge/app_commands.h"
#include "bridge/call_handlers.h"
#include "bridge/kept_pause.h"
#include "engine/engine_commands.h"

namespace calmora::handlers {

using reply::answer;

CallReply get_state(const CallArgs&, CallContext& ctx, std::string_view) {
    return reply::resolved(calmora::get_state(ctx.timer).to_json());
}

CallReply snooze_overtime(const CallArgs& args, CallContext& ctx, std::string_view) {
    calmora::snooze_overtime(ctx.timer, args.at<int64_t>(0), now_unix());
    return answer(nullptr);
}

CallReply dismiss_overtime(const CallArgs&, CallContext& ctx, std::string_view) {
    calmora::dismiss_overtime(ctx.timer, now_unix());
    return answer(nullptr);
}

// The four settings the timer runs, as settings.json holds them, and
// their defaults: the pages write none of them down themselves.
CallReply get_timer_settings(const CallArgs&, CallContext& ctx, std::string_view) {
    return answer({{"values", stored_timer_settings(ctx.stores).to_json()}, {"defaults", TimerSettings{}.to_json()}});
}

// Answers with the state, which shows the pause.
CallReply pause_reminders(const CallArgs& args, CallContext& ctx, std::string_view) {
    const auto length = pause_length_named(args.at<std::string>(0));
    if (!length) return reply::failure("unknown pause length");
    const auto now = read_pause_clocks();
    pause_and_keep(ctx.timer, ctx.stores, pause_end(*length, now.wall), now);
    return reply::resolved(calmora::get_state(ctx.timer).to_json());
}

CallReply resume_reminders(const CallArgs&, CallContext& ctx, std::string_view) {
    resume_and_keep(ctx.timer, ctx.stores);
    return reply::resolved(calmora::get_state(ctx.timer).to_json());
}

// Today's totals, `since` being the page's midnight, with the phase in progress.
CallReply get_stats(const CallArgs& args, CallContext& ctx, std::string_view) {
    auto stats = todays_totals_now(ctx, args.at<int64_t>(0), now_unix());
    if (!stats) return reply::failure(stats.error());
    return reply::resolved(stats->to_json());
}

CallReply set_widget_view(const CallArgs& args, CallContext& ctx, std::string_view) {
    ctx.desktop.set_widget_view(args.at<bool>(0));
    return answer(nullptr);
}

CallReply set_always_on_top(const CallArgs& args, CallContext& ctx, std::string_view) {
    ctx.desktop.set_always_on_top(args.at<bool>(0));
    return answer(nullptr);
}

CallReply log_line(const CallArgs& args, CallContext&, std::string_view) {
    emit_log(args.at<std::string>(0));
    return answer(nullptr);
}

CallReply get_version(const CallArgs&, CallContext&, std::string_view) { return answer(Json(kVersion)); }

CallReply quit_app(const CallArgs&, CallContext& ctx, std::string_view) {
    ctx.desktop.quit_app();
    return answer(nullptr);
}

}  // namespace calmora::handlers
