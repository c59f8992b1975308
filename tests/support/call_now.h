#pragma once
// A page call made through the bridge as the core makes it, for tests whose
// desktop answers at once: the reply it got, or a rejection saying none came.

#include <optional>
#include <string_view>

#include "bridge/bridge.h"

namespace calmora::test {

inline CallReply call_now(std::string_view window, std::string_view uri, std::string_view message, CallContext& ctx) {
    std::optional<CallReply> got;
    route_bridge_call(window, uri, message, ctx, [&](const CallReply& reply) { got = reply; });
    return got.value_or(reply::failure("no answer yet"));
}

}  // namespace calmora::test
