/*
 * Runs a page's command by name and gives back a reply that carries its kind and its text.
 * dispatch_command finds the handler in a fixed table; a handler that takes an argument goes
 * through with_arg, which decodes it and then runs the handler's body. The handlers keep no state
 * of their own: they act on the timer, the statistics and the shell that the context refers to.
 */
#include "bridge/commands.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/log.h"
#include "bridge/command_args.h"
#include "lib/engine_commands.h"

namespace calmora {

namespace {

using nlohmann::json;
using Kind = CommandReply::Kind;
using Handler = CommandReply (*)(std::string_view name, const json& args, CommandContext& ctx);

// The text must already be JSON, since nothing here quotes or escapes it.
CommandReply resolved(std::string json_text) { return {Kind::Resolved, std::move(json_text)}; }
CommandReply null_answer() { return resolved("null"); }
// Unlike a resolved or rejected payload, this message is plain text and not a JSON string.
CommandReply bad_arguments(std::string message) { return {Kind::BadArguments, std::move(message)}; }

// Decodes the command's one argument and runs `body` with it.
template <typename T, typename Body>
CommandReply with_arg(std::string_view name, const json& args, const char* key, Body body) {
    auto value = command_arg<T>(name, args, key);
    // Returns before the body runs, so a refused argument leaves the timer, the windows and the
    // log untouched.
    if (!value) return bad_arguments(value.error());
    return body(std::move(*value));
}

CommandReply get_state_cmd(std::string_view, const json&, CommandContext& ctx) {
    return resolved(get_state(ctx.timer).to_json());
}

CommandReply set_active_duration_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    // The body is called before with_arg returns, so it can capture ctx by reference.
    return with_arg<uint64_t>(name, args, "activeMin", [&](uint64_t minutes) {
        return resolved(set_active_duration(ctx.timer, minutes).to_json());
    });
}

CommandReply set_idle_threshold_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    return with_arg<uint64_t>(name, args, "idleSecs", [&](uint64_t secs) {
        return resolved(set_idle_threshold(ctx.timer, secs).to_json());
    });
}

CommandReply snooze_overtime_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    return with_arg<int64_t>(name, args, "minutes", [&](int64_t minutes) {
        // Zero and negative minutes pass the decoder and reach the timer as they are; no range is
        // checked here.
        snooze_overtime(ctx.timer, minutes, now_unix());
        return null_answer();
    });
}

CommandReply dismiss_overtime_cmd(std::string_view, const json&, CommandContext& ctx) {
    dismiss_overtime(ctx.timer);
    return null_answer();
}

CommandReply get_stats_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    return with_arg<int64_t>(name, args, "since", [&](int64_t since) {
        auto stats = get_stats(ctx.stats, since);
        // dump adds the quotes and escapes that make the error text a JSON string. The type is
        // spelled out because a lambda cannot deduce its return type from a bare braced list.
        if (!stats) return CommandReply{Kind::Rejected, json(stats.error()).dump()};
        return resolved(stats->to_json());
    });
}

CommandReply set_widget_view_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    return with_arg<bool>(name, args, "enabled", [&](bool enabled) {
        ctx.shell.set_widget_view(enabled);
        return null_answer();
    });
}

CommandReply set_always_on_top_cmd(std::string_view name, const json& args, CommandContext& ctx) {
    return with_arg<bool>(name, args, "enabled", [&](bool enabled) {
        ctx.shell.set_always_on_top(enabled);
        return null_answer();
    });
}

CommandReply log_line_cmd(std::string_view name, const json& args, CommandContext&) {
    return with_arg<std::string>(name, args, "message", [](std::string message) {
        emit_log(message);
        return null_answer();
    });
}

CommandReply was_autostarted_cmd(std::string_view, const json&, CommandContext& ctx) {
    return resolved(ctx.autostarted ? "true" : "false");
}

CommandReply get_version_cmd(std::string_view, const json&, CommandContext&) {
    // Goes through json to gain its quotes: a version 1.2 has to reach the page as "1.2", not as a
    // number.
    return resolved(json(kVersion).dump());
}

CommandReply quit_app_cmd(std::string_view, const json&, CommandContext& ctx) {
    // The shell is called before the answer exists, so the page gets its null only if quit_app
    // returns.
    ctx.shell.quit_app();
    return null_answer();
}

// The count must match the entries. One too many does not compile; one too few leaves a pair with
// an empty name and a null handler, which an empty command name would match and call.
constexpr std::array<std::pair<std::string_view, Handler>, 12> kCommands{{
    {"get_state", get_state_cmd},
    {"set_active_duration", set_active_duration_cmd},
    {"set_idle_threshold", set_idle_threshold_cmd},
    {"snooze_overtime", snooze_overtime_cmd},
    {"dismiss_overtime", dismiss_overtime_cmd},
    {"get_stats", get_stats_cmd},
    {"set_widget_view", set_widget_view_cmd},
    {"set_always_on_top", set_always_on_top_cmd},
    {"log_line", log_line_cmd},
    {"was_autostarted", was_autostarted_cmd},
    {"get_version", get_version_cmd},
    {"quit_app", quit_app_cmd},
}};

}  // namespace

CommandReply dispatch_command(std::string_view name, const json& args, CommandContext& ctx) {
    // Names are compared whole and by case, so "Get_State" falls through to NotFound.
    for (const auto& [command, handler] : kCommands) {
        if (command == name) return handler(name, args, ctx);
    }
    return {Kind::NotFound, "command " + std::string(name) + " not found"};
}

}  // namespace calmora
