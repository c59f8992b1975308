#pragma once
// The plugin operations the pages may use, once the access list has let a
// call through: window operations on the calling window, the settings
// stores, the login entry and the URL opener. UI thread.

#include <filesystem>
#include <string>

#include "bridge/bridge.h"
#include "bridge/settings_store.h"
#include "shell/window_registry.h"

namespace calmora {

class ShellPlugins : public PluginHost {
public:
    // `stores` is null when there is no data folder to keep them in; the URL
    // opener opens addresses on `website` only, the one site the pages link to.
    ShellPlugins(WindowRegistry& windows, SettingsStores* stores, std::string website)
        : windows_(windows), stores_(stores), website_(std::move(website)) {}

    CommandReply call(std::string_view window_label, std::string_view plugin, std::string_view operation,
                      const nlohmann::json& args) override;

private:
    CommandReply window_op(std::string_view label, std::string_view op, const nlohmann::json& args);
    CommandReply autostart_op(std::string_view op);
    CommandReply opener_op(const nlohmann::json& args);

    WindowRegistry& windows_;
    SettingsStores* stores_;
    std::string website_;
};

}  // namespace calmora
