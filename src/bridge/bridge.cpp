#include "bridge/bridge.h"

#include "bridge/json_limits.h"

namespace calmora {

bool is_own_page(std::string_view page_uri) {
    return page_uri.starts_with(kPageOrigin) && page_uri.size() > kPageOrigin.size() &&
           page_uri[kPageOrigin.size()] == '/';
}

CallReply route_bridge_call(std::string_view window, std::string_view page_uri, std::string_view message,
                            CallContext& ctx) {
    if (!is_own_page(page_uri)) return reply::failure("calls are accepted only from the program's own pages");
    const nlohmann::json call = parse_limited_json(message, kMaxMessageBytes);
    const auto cmd = call.is_object() ? call.find("cmd") : call.end();
    if (cmd == call.end() || !cmd->is_string()) return reply::bad_arguments("malformed bridge call");
    const auto& name = cmd->get_ref<const std::string&>();
    const PageCall* entry = find_page_call(name);
    if (!entry) return reply::not_found(name);
    if (!granted(*entry, window)) return reply::failure(name + " not allowed on window " + std::string(window));
    static const nlohmann::json kNoArgs = nlohmann::json::object();
    const auto given = call.find("args");
    auto args = decode_args(name, entry->args, given == call.end() ? kNoArgs : *given);
    if (!args) return reply::bad_arguments(std::move(args.error()));
    return entry->handler(*args, ctx, window);
}

}  // namespace calmora
