#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "base/app_info.h"

namespace calmora {
namespace {

using Kind = CommandReply::Kind;

struct NullShell : ShellWindows {
    int quits = 0;
    void set_widget_view(bool) override {}
    void set_always_on_top(bool) override {}
    void quit_app() override { ++quits; }
};

struct RecordingPlugins : PluginHost {
    std::vector<std::string> calls;
    CommandReply call(std::string_view label, std::string_view plugin, std::string_view op,
                      const nlohmann::json& args) override {
        calls.push_back(std::string(label) + " " + std::string(plugin) + "." + std::string(op) + " " + args.dump());
        return {Kind::Resolved, "null"};
    }
};

class BridgeTest : public ::testing::Test {
protected:
    SharedTimer timer;
    StatsDb stats;
    NullShell shell;
    CommandContext ctx{timer, stats, shell, false};
    RecordingPlugins plugins;

    CommandReply call(std::string_view label, std::string_view message,
                      std::string_view uri = "calmora://app/index.html") {
        return route_bridge_call(label, uri, message, ctx, plugins);
    }
};

TEST_F(BridgeTest, OnlyTheProgramsOwnPagesMayCall) {
    for (const char* uri : {"http://127.0.0.1:8000/", "calmora://app.evil/x", "calmora://apple/", "about:blank",
                            "", "https://calmora.app/update-check/"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(call("main", R"({"id":1,"cmd":"quit_app","args":{}})", uri).kind, Kind::Rejected);
        EXPECT_EQ(call("main", R"({"id":1,"cmd":"plugin:window|hide"})", uri).kind, Kind::Rejected);
    }
    EXPECT_EQ(shell.quits, 0);
    EXPECT_TRUE(plugins.calls.empty());
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"quit_app"})").kind, Kind::Resolved);
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(BridgeTest, PluginOperationsFollowTheAccessList) {
    const struct {
        const char* label;
        const char* cmd;
        bool allowed;
    } cases[] = {
        {"main", "plugin:window|hide", true},
        {"alert", "plugin:window|close", true},
        {"unsupported", "plugin:opener|open_url", true},
        {"main", "plugin:store|save", true},
        {"main", "plugin:autostart|is_enabled", true},
        {"main", "plugin:window|set_size", false},
        {"main", "plugin:window|set_position", false},
        {"main", "plugin:window|set_always_on_top", false},
        {"main", "plugin:window|set_title", false},
        {"main", "plugin:Window|hide", false},
        {"main", "plugin:shell|execute", false},
        {"other", "plugin:window|hide", false},
        {"", "plugin:store|get", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.cmd);
        plugins.calls.clear();
        const auto reply = call(c.label, std::string(R"({"id":7,"cmd":")") + c.cmd + R"(","args":{"a":1}})");
        EXPECT_EQ(reply.kind, c.allowed ? Kind::Resolved : Kind::Rejected);
        EXPECT_EQ(plugins.calls.size(), c.allowed ? 1u : 0u);
    }
}

TEST_F(BridgeTest, MalformedCallsAndUnknownNames) {
    EXPECT_EQ(call("main", "not json").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1})").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":5})").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"Get_State"})").kind, Kind::NotFound);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"plugin:window"})").kind, Kind::NotFound);
    const auto reply = call("main", R"({"id":1,"cmd":"set_idle_threshold","args":{"idleSecs":2.0}})");
    EXPECT_EQ(reply.kind, Kind::BadArguments);
    EXPECT_EQ(timer.state.idle_threshold, 180u);
    EXPECT_EQ(call("alert", R"({"id":1,"cmd":"get_version"})").payload, "\"" + std::string(kVersion) + "\"");
}

// Copying or writing out a deeply nested value recurses; such messages, and
// messages far larger than any page sends, are refused before they are parsed.
TEST_F(BridgeTest, OversizedAndDeeplyNestedCallsAreRefusedWhole) {
    const auto nested = [](std::size_t levels) {
        return R"({"id":1,"cmd":"get_state","args":{"x":)" + std::string(levels, '[') + std::string(levels, ']') +
               "}}";
    };
    EXPECT_EQ(call("main", nested(62)).kind, Kind::Resolved);
    EXPECT_EQ(call("main", nested(63)).kind, Kind::BadArguments);
    EXPECT_EQ(call("main", nested(100000)).kind, Kind::BadArguments);

    const auto padded = [](std::size_t size) {
        const std::string head = R"({"id":1,"cmd":"get_state","args":{"pad":")", tail = R"("}})";
        return head + std::string(size - head.size() - tail.size(), 'a') + tail;
    };
    EXPECT_EQ(call("main", padded(64 * 1024)).kind, Kind::Resolved);
    EXPECT_EQ(call("main", padded(64 * 1024 + 1)).kind, Kind::BadArguments);
}

}  // namespace
}  // namespace calmora
