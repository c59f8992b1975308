/*
 * Drives the bridge's checks on a call from a page: where the page comes from, which window it
 * sits in, and whether the message is well formed. Calls go through BridgeTest::call to call_now,
 * with a context built from a timer, statistics, settings stores in a temporary folder and a
 * desktop that records its work. The tests read the reply's kind and payload, then look at the
 * timer or the recorded calls to see that a refusal had no effect.
 */
#include "bridge/bridge.h"
#include "support/call_now.h"

#include <gtest/gtest.h>

#include "base/app_info.h"
#include "support/recording_desktop.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using Kind = CallReply::Kind;

class BridgeTest : public ::testing::Test {
protected:
    SharedTimer timer;
    StatsConnection stats;
    test::RecordingDesktop desktop;
    test::TempDir data;
    // Members are built in the order declared, so data must stand above stores, which needs its
    // path, and ctx must come last, after what it is built from.
    SettingsStores stores{data.path()};
    CallContext ctx{timer, stats, desktop, stores, "https://calmora.app", {}};

    CallReply call(std::string_view label, std::string_view message,
                   std::string_view uri = "calmora://app/index.html") {
        return test::call_now(label, uri, message, ctx);
    }
};

TEST_F(BridgeTest, OnlyTheProgramsOwnPagesMayCall) {
    for (const char* uri : {"http://127.0.0.1:8000/", "calmora://app.evil/x", "calmora://apple/", "about:blank",
                            "", "https://calmora.app/update-check/"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(call("main", R"({"id":1,"cmd":"quit_app","args":{}})", uri).kind, Kind::Rejected);
        EXPECT_EQ(call("main", R"({"id":1,"cmd":"plugin:window|hide"})", uri).kind, Kind::Rejected);
    }
    EXPECT_TRUE(desktop.calls.empty());
    // The same command from the same window now succeeds, which shows that the address alone
    // caused the refusals above.
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"quit_app"})").kind, Kind::Resolved);
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"quit"});
}

// Each window may make only the calls its own page makes.
TEST_F(BridgeTest, EachWindowMayCallOnlyWhatItIsGranted) {
    test::ScopedEnv env;
    // This folder is never created here. A login entry written by mistake would land in it, and
    // the check at the end of the test would find it.
    env.set("HOME", data.file("home"));
    // Rejected means the command exists but this window may not use it; NotFound means the bridge
    // has no such command, even for "main". Names are matched by case, so "plugin:Window|hide" is
    // NotFound while "plugin:window|hide" resolves.
    const struct {
        const char* label;
        const char* cmd;
        const char* args;
        Kind kind;
    } cases[] = {
        {"main", "plugin:window|hide", "{}", Kind::Resolved},
        {"alert", "plugin:window|close", "{}", Kind::Resolved},
        {"alert", "plugin:window|hide", "{}", Kind::Rejected},
        {"unsupported", "plugin:opener|open_url", R"({"url":"https://calmora.app"})", Kind::Resolved},
        {"alert", "plugin:opener|open_url", R"({"url":"https://calmora.app"})", Kind::Rejected},
        {"main", "plugin:store|save", R"({"name":"settings.json"})", Kind::Resolved},
        {"alert", "plugin:store|get", R"({"name":"settings.json","key":"k"})", Kind::Rejected},
        {"unsupported", "plugin:store|set", R"({"name":"settings.json","key":"k","value":1})", Kind::Rejected},
        {"main", "plugin:autostart|is_enabled", "{}", Kind::Resolved},
        {"alert", "plugin:autostart|enable", "{}", Kind::Rejected},
        {"unsupported", "plugin:autostart|disable", "{}", Kind::Rejected},
        {"alert", "get_state", "{}", Kind::Resolved},
        {"unsupported", "get_state", "{}", Kind::Rejected},
        {"alert", "quit_app", "{}", Kind::Rejected},
        {"main", "plugin:window|set_size", "{}", Kind::NotFound},
        {"main", "plugin:window|set_position", "{}", Kind::NotFound},
        {"main", "plugin:window|set_always_on_top", "{}", Kind::NotFound},
        {"main", "plugin:window|set_title", "{}", Kind::NotFound},
        {"main", "plugin:Window|hide", "{}", Kind::NotFound},
        {"main", "plugin:shell|execute", "{}", Kind::NotFound},
        {"main", "plugin:store|delete", R"({"name":"settings.json","key":"k"})", Kind::NotFound},
        {"other", "plugin:window|hide", "{}", Kind::Rejected},
        {"", "plugin:store|get", R"({"name":"settings.json","key":"k"})", Kind::Rejected},
        {"other", "get_version", "{}", Kind::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.cmd);
        // Cleared for each row, or a call recorded by an earlier resolved row would fail the
        // emptiness check of a later refused one.
        desktop.calls.clear();
        // args is spliced in as raw JSON, without quotes. The first row becomes
        // {"id":7,"cmd":"plugin:window|hide","args":{}}.
        const auto reply = call(c.label, std::string(R"({"id":7,"cmd":")") + c.cmd + R"(","args":)" + c.args + "}");
        EXPECT_EQ(reply.kind, c.kind) << reply.payload;
        if (c.kind == Kind::Rejected) {
            // The refusal is itself a JSON string, so the quotes belong to the payload. With the
            // empty label it ends in a space before the closing quote.
            EXPECT_EQ(reply.payload, "\"" + std::string(c.cmd) + " not allowed on window " + c.label + "\"");
        }
        if (c.kind != Kind::Resolved) {
            EXPECT_TRUE(desktop.calls.empty());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(data.file("home")));  // no refused call reached the login entry
}

TEST_F(BridgeTest, MalformedCallsAndUnknownNames) {
    EXPECT_EQ(call("main", "not json").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1})").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":5})").kind, Kind::BadArguments);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"Get_State"})").kind, Kind::NotFound);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"plugin:window"})").kind, Kind::NotFound);
    // JSON parsing keeps 2.0 as a floating-point number. The call must be refused before the timer
    // is touched, hence the look at the pause below.
    const auto reply = call("main", R"({"id":1,"cmd":"pause_reminders","args":{"length":2.0}})");
    EXPECT_EQ(reply.kind, Kind::BadArguments);
    EXPECT_FALSE(timer.state.pause);
    EXPECT_EQ(call("main", R"({"id":1,"cmd":"get_version"})").payload, "\"" + std::string(kVersion) + "\"");
}

// Copying or writing out a deeply nested value recurses; such messages, and
// messages far larger than any page sends, are refused before they are parsed.
TEST_F(BridgeTest, OversizedAndDeeplyNestedCallsAreRefusedWhole) {
    // The message object and args are two levels themselves, so 62 arrays make 64 levels, the
    // deepest accepted, and 63 make 65.
    const auto nested = [](std::size_t levels) {
        return R"({"id":1,"cmd":"get_state","args":{"x":)" + std::string(levels, '[') + std::string(levels, ']') +
               "}}";
    };
    EXPECT_EQ(call("main", nested(62)).kind, Kind::Resolved);
    EXPECT_EQ(call("main", nested(63)).kind, Kind::BadArguments);
    EXPECT_EQ(call("main", nested(100000)).kind, Kind::BadArguments);

    // Fills the message to exactly size bytes, so 65536 passes and 65537 does not. size must be no
    // less than head and tail together, or the unsigned subtraction wraps round.
    const auto padded = [](std::size_t size) {
        const std::string head = R"({"id":1,"cmd":"get_state","args":{"pad":")", tail = R"("}})";
        return head + std::string(size - head.size() - tail.size(), 'a') + tail;
    };
    EXPECT_EQ(call("main", padded(64 * 1024)).kind, Kind::Resolved);
    EXPECT_EQ(call("main", padded(64 * 1024 + 1)).kind, Kind::BadArguments);
}

}  // namespace
}  // namespace calmora
