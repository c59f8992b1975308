#pragma once
// The settings-store plugin's operations ("plugin:store|OP"), as the pages
// call them: each names its store, and most a key in it.

#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/commands.h"
#include "bridge/settings_store.h"

namespace calmora {

// `stores` is null when there is no data folder to keep them in.
CommandReply store_plugin(SettingsStores* stores, std::string_view op, const nlohmann::json& args);

}  // namespace calmora
