#include "bridge/bridge.h"

#include "bridge/access_list.h"
#include "bridge/json_limits.h"

namespace calmora {

namespace {

using nlohmann::json;
using Kind = CommandReply::Kind;

constexpr std::string_view kPluginPrefix = "plugin:";

CommandReply refused(std::string text) { return {Kind::Rejected, json(std::move(text)).dump()}; }

CommandReply route_plugin(std::string_view label, std::string_view cmd, const json& args, PluginHost& plugins) {
    const auto bar = cmd.find('|');
    if (bar == std::string_view::npos) return {Kind::NotFound, "command " + std::string(cmd) + " not found"};
    const auto plugin = cmd.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    const auto operation = cmd.substr(bar + 1);
    if (!access_allows(label, plugin, operation)) {
        return refused(std::string(plugin) + "." + std::string(operation) + " not allowed on window " +
                       std::string(label));
    }
    return plugins.call(label, plugin, operation, args);
}

}  // namespace

bool is_own_page(std::string_view page_uri) {
    return page_uri.starts_with(kPageOrigin) && page_uri.size() > kPageOrigin.size() &&
           page_uri[kPageOrigin.size()] == '/';
}

CommandReply route_bridge_call(std::string_view label, std::string_view page_uri, std::string_view message,
                               CommandContext& commands, PluginHost& plugins) {
    if (!is_own_page(page_uri)) return refused("calls are accepted only from the program's own pages");
    json call = parse_limited_json(message, kMaxMessageBytes);
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        return {Kind::BadArguments, "malformed bridge call"};
    }
    const auto cmd = call["cmd"].get<std::string>();
    const json args = call.contains("args") ? std::move(call["args"]) : json::object();
    if (cmd.starts_with(kPluginPrefix)) return route_plugin(label, cmd, args, plugins);
    return dispatch_command(cmd, args, commands);
}

}  // namespace calmora
