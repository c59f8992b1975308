#pragma once
// The page bridge's routing, free of any toolkit: a call from a page arrives
// as JSON {"id", "cmd", "args"} with the calling window's label and the
// address of the calling page. Only the program's own pages may call, and
// only what the table of page calls grants their window.

#include <string_view>

#include "bridge/page_calls.h"

namespace calmora {

// The origin the program serves its pages from.
inline constexpr std::string_view kPageOrigin = "calmora://app";

bool is_own_page(std::string_view page_uri);

CallReply route_bridge_call(std::string_view window, std::string_view page_uri, std::string_view message,
                            CallContext& ctx);

}  // namespace calmora
