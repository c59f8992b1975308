/*
 * Takes a page's message through a fixed row of checks: the page's address, the JSON and its
 * command name, the table entry, the window's grant and the arguments. The first that fails
 * answers the page and ends the call; only a call that passes them all reaches its handler.
 */
#include "bridge/bridge.h"

#include "base/log.h"
#include "base/outside_text.h"
#include "link/json_limits.h"

namespace calmora {

namespace {

// The handler's answer, at once or through `respond` later.
void run(const PageCall& entry, const CallArgs& args, CallContext& ctx, std::string_view window, Respond respond) {
    // A CallHandler returns its answer, which is passed on here; a LaterHandler is given respond
    // and answers through it.
    if (const auto* now = std::get_if<CallHandler>(&entry.handler)) {
        respond((*now)(args, ctx, window));
        return;
    }
    std::get<LaterHandler>(entry.handler)(args, ctx, window, std::move(respond));
}

}  // namespace

void route_bridge_call(std::string_view window, std::string_view page_uri, std::string_view message,
                       CallContext& ctx, Respond respond) {
    // Comes first, so a message from a foreign page is not even parsed.
    if (!is_own_page(page_uri)) return respond(reply::failure("calls are accepted only from the program's own pages"));
    const nlohmann::json call = parse_limited_json(message, kMaxMessageBytes);
    const auto cmd = call.is_object() ? call.find("cmd") : call.end();
    // get_ref below throws on a value that is not a string, and the try block starts only further
    // down.
    if (cmd == call.end() || !cmd->is_string()) return respond(reply::bad_arguments("malformed bridge call"));
    const auto& name = cmd->get_ref<const std::string&>();
    const PageCall* entry = find_page_call(name);
    if (!entry) return respond(reply::not_found(name));
    if (!granted(*entry, window))
        return respond(reply::failure(name + " not allowed on window " + std::string(window)));
    // A call without "args" is decoded as one with an empty object, so both meet the same argument
    // rules.
    static const nlohmann::json kNoArgs = nlohmann::json::object();
    const auto given = call.find("args");
    auto args = decode_args(name, entry->args, given == call.end() ? kNoArgs : *given);
    if (!args) return respond(reply::bad_arguments(std::move(args.error())));
    // A handler's fault must not unwind into the main loop's C frames, nor
    // leave the page waiting.
    try {
        // Passes a copy of respond, not a move, so the catch blocks can still answer.
        run(*entry, *args, ctx, window, respond);
    } catch (const std::exception& error) {
        // The details go to the log, escaped; the page learns only that the call failed.
        logf("page call {}: failed ({}) — answered as a failure", name, escape_outside_text(error.what()));
        respond(reply::failure(name + " failed"));
    } catch (...) {
        logf("page call {}: failed — answered as a failure", name);
        respond(reply::failure(name + " failed"));
    }
}

}  // namespace calmora
