#pragma once
// The page bridge's routing, free of any toolkit: a call from a page arrives
// as JSON {"id", "cmd", "args"} with the calling window's label and the
// address of the calling page. Only the program's own pages may call;
// plugin operations ("plugin:NAME|OP") are checked against the access list,
// everything else goes to the command dispatcher.

#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/commands.h"

namespace calmora {

// The origin the program serves its pages from.
inline constexpr std::string_view kPageOrigin = "calmora://app";

// Runs the plugin operations that the access list lets through.
class PluginHost {
public:
    virtual ~PluginHost() = default;
    virtual CommandReply call(std::string_view window_label, std::string_view plugin, std::string_view operation,
                              const nlohmann::json& args) = 0;
};

bool is_own_page(std::string_view page_uri);

CommandReply route_bridge_call(std::string_view window_label, std::string_view page_uri, std::string_view message,
                               CommandContext& commands, PluginHost& plugins);

}  // namespace calmora
