// Fuzzes the page bridge as a page would reach it: one input is one call,
// "LABEL\nMESSAGE" (the calling window's label, then the JSON message), and
// the answer comes back out. Labels are the program's own window names, never
// a page's text: a first line that is none of them calls from "main". A real timer, a real phase log and settings
// stores in a throwaway folder stand behind it, so every command and every
// store operation really runs.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/store_plugin.h"
#include "bridge/url_policy.h"

namespace calmora {
namespace {

using Kind = CommandReply::Kind;

struct NoWindows : ShellWindows {
    void set_widget_view(bool) override {}
    void set_always_on_top(bool) override {}
    void quit_app() override {}
};

// The plugins as the program runs them, minus what would reach the desktop:
// window operations and the login entry answer without acting, and the URL
// opener checks its address without opening it.
class FuzzPlugins : public PluginHost {
public:
    explicit FuzzPlugins(SettingsStores& stores) : stores_(stores) {}

    CommandReply call(std::string_view, std::string_view plugin, std::string_view operation,
                      const nlohmann::json& args) override {
        if (plugin == "store") return store_plugin(&stores_, operation, args);
        if (plugin == "opener" && args.is_object() && args.contains("url") && args["url"].is_string()) {
            const bool allowed = url_allowed(args["url"].get<std::string>());
            return allowed ? CommandReply{Kind::Resolved, "null"} : CommandReply{Kind::Rejected, "\"not allowed\""};
        }
        return {Kind::Resolved, "null"};
    }

private:
    SettingsStores& stores_;
};

std::filesystem::path make_scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calmora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
}

// One world for the whole run, as one program lives through many calls.
struct World {
    std::filesystem::path dir = make_scratch_dir();
    SharedTimer timer;
    StatsDb stats;
    NoWindows windows;
    CommandContext commands{timer, stats, windows, false};
    SettingsStores stores{dir / "settings"};
    FuzzPlugins plugins{stores};

    World() {
        auto db = Db::open((dir / "phases.db").string());
        if (!db) abort();
        stats.db.emplace(std::move(*db));
    }
    ~World() { std::filesystem::remove_all(dir); }
};

// The windows the program creates, and one the access list does not know.
std::string_view window_label(std::string_view first_line) {
    for (std::string_view label : {"main", "alert", "unsupported", "other"}) {
        if (first_line == label) return label;
    }
    return "main";
}

}  // namespace
}  // namespace calmora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static calmora::World world;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto label = calmora::window_label(newline == std::string_view::npos ? "" : input.substr(0, newline));
    const auto message = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const auto reply =
        calmora::route_bridge_call(label, "calmora://app/index.html", message, world.commands, world.plugins);
    // What goes back to a page as an answer or a refusal must be JSON.
    if (reply.kind == calmora::CommandReply::Kind::Resolved || reply.kind == calmora::CommandReply::Kind::Rejected) {
        if (nlohmann::json::parse(reply.payload, nullptr, false).is_discarded()) abort();
    }
    return 0;
}
