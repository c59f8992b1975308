#pragma once
// The page bridge's routing, on the core's side: a call from a page arrives
// as JSON {"id", "cmd", "args"} with the calling window's label and the
// address of the calling page. Only the program's own pages may call, and
// only what the table of page calls grants their window. Every call is
// answered once, a handler that throws included. The core's main thread.

#include <string_view>

#include "bridge/page_calls.h"

namespace calmora {

void route_bridge_call(std::string_view window, std::string_view page_uri, std::string_view message,
                       CallContext& ctx, Respond respond);

}  // namespace calmora
