// The page calls as the bridge runs them: each from a window it is granted
// to, with its arguments decoded as the table says.

#include "bridge/page_calls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "base/app_info.h"
#include "base/clock.h"
#include "bridge/bridge.h"
#include "support/call_now.h"
#include "support/log_capture.h"
#include "support/recording_desktop.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using Kind = CallReply::Kind;

// The first window the call is granted to; "main" for names the table lacks.
std::string_view caller_of(std::string_view name) {
    // The grants themselves are not under test here, so a message goes out from a window that
    // holds the grant, and a refusal then comes from the name, the arguments or the handler. The
    // order of kWindowPages decides between several granted windows: "plugin:window|hide" goes out
    // from "main" and "plugin:window|close" from "alert", as the recorded desktop calls show
    // further down.
    if (const PageCall* call = find_page_call(name)) {
        for (const auto& window : kWindowPages) {
            if (granted(*call, window.label)) return window.label;
        }
    }
    // Reached for unknown names too, which still need a caller before the bridge can answer
    // NotFound.
    return "main";
}

// Runs page calls through the bridge against a fresh timer, desktop and data folder for each test.
// Tests prepare the parts directly, read the reply that call() returns, and then look at the same
// parts for side effects. Members are initialised in the order they are declared, so `data` has to
// stand before `stores`, and `ctx` after everything it is built from.
class CommandsTest : public ::testing::Test {
protected:
    SharedTimer timer;
    StatsConnection stats;  // no database: start-up failed to open it
    test::RecordingDesktop desktop;
    test::TempDir data;
    SettingsStores stores{data.path()};
    // The context sees later changes to these members: a test may give `stats` a database or make
    // `desktop` throw after this line, and the next call meets it.
    CallContext ctx{timer, stats, desktop, stores, "https://calmora.app", {}};

    // Wraps the arguments in a whole message and passes it on as text, so each call goes through
    // the bridge's own parsing. Writing the JSON out again keeps the kind of a number: 2.0 stays
    // "2.0" and 1e3 becomes "1000.0", so neither turns into an integer on the way.
    CallReply call(std::string_view name, std::string_view args = "{}") {
        // With exceptions turned off, a mistyped literal in a test gives a discarded value, which
        // the next line reports together with its text.
        const auto parsed = nlohmann::json::parse(args, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << args;
        const nlohmann::json message{{"id", 1}, {"cmd", name}, {"args", parsed}};
        return test::call_now(caller_of(name), "calmora://app/index.html", message.dump(), ctx);
    }
    std::string state() { return call("get_state").payload; }
};

TEST_F(CommandsTest, RefusalsChangeNothing) {
    // Numbers have to be integers as JSON writes them, so 2.0 and 1e3 are refused although their
    // values are whole. 9223372036854775808 is one above the largest int64_t and
    // -9223372036854775809 one below the smallest. Keys match by case, and an array does not stand
    // in for named arguments.
    const struct {
        const char* name;
        const char* args;
    } cases[] = {
        {"snooze_overtime", R"({"minutes":2.5})"},
        {"snooze_overtime", R"({"minutes":2.0})"},
        {"snooze_overtime", R"({"minutes":1e3})"},
        {"snooze_overtime", R"({"minutes":"10"})"},
        {"snooze_overtime", R"({"minutes":null})"},
        {"snooze_overtime", R"({"minutes":true})"},
        {"snooze_overtime", R"({"Minutes":10})"},
        {"snooze_overtime", R"({})"},
        {"snooze_overtime", R"([10])"},
        {"get_history_day", R"({"from":0})"},
        {"get_history_day", R"({"from":0,"to":"1"})"},
        {"snooze_overtime", R"({"minutes":9223372036854775808})"},
        {"snooze_overtime", R"({"minutes":-9223372036854775809})"},
        {"snooze_overtime", R"({"minutes":1.5})"},
        {"get_stats", R"({"since":"0"})"},
        {"set_widget_view", R"({"enabled":1})"},
        {"set_widget_view", R"({"enabled":"true"})"},
        {"set_always_on_top", R"({"enabled":null})"},
        {"log_line", R"({"message":5})"},
        {"log_line", R"({})"},
    };
    // Taken as text before the first refusal and compared once after the last, so a change made by
    // any of the cases shows up.
    const auto before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        const auto reply = call(c.name, c.args);
        EXPECT_EQ(reply.kind, Kind::BadArguments);
        // The refusal has to name the call, so that a page's author can tell which one was wrong.
        EXPECT_NE(reply.payload.find(c.name), std::string::npos) << reply.payload;
    }
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(timer.state.snooze_until.has_value());
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(CommandsTest, RefusalNamesTheKey) {
    // `from` is valid here, so the message has to point at the second key and not simply at the
    // first one in the table.
    const auto reply = call("get_history_day", R"({"from":0,"to":-0.5})");
    EXPECT_NE(reply.payload.find("`to`"), std::string::npos) << reply.payload;
}

TEST_F(CommandsTest, NamesMatchExactly) {
    // Other case, a missing last letter, a trailing space, nothing at all, and "quit" where the
    // table has "quit_app": near misses are not matched.
    for (const char* name : {"Get_State", "GET_STATE", "get_stat", "get_state ", "", "quit"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name).kind, Kind::NotFound);
    }
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(CommandsTest, AcceptedCallsAndTheirAnswers) {
    // The cases share one timer and run in order, so get_state comes first, while the timer is
    // still as it was built. Its numbers follow from the defaults listed below it: activeMin 45
    // gives 45 * 60 = 2700 seconds remaining, and idleSecs 180 is the idleThreshold. A negative
    // number of minutes is a valid integer, down to the smallest int64_t, and null does as
    // arguments for a call that takes none.
    const struct {
        const char* name;
        const char* args;
        std::string answer;
    } cases[] = {
        {"get_state", R"({"extra":"ignored"})",
         R"({"phase":"active","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":180,"activeSecs":2700,"overtime":0,"breakElapsed":0,"onBreak":false,"halted":false,"pausedUntil":null,"postponedUntil":null})"},
        {"get_timer_settings", "{}",
         R"({"defaults":{"activeMin":45,"countHeld":true,"eyeBreakEveryMin":20,"eyeBreakSecs":20,"eyeBreaks":false,"headsUp":true,"holdBreaks":true,"idleSecs":180},"values":{"activeMin":45,"countHeld":true,"eyeBreakEveryMin":20,"eyeBreakSecs":20,"eyeBreaks":false,"headsUp":true,"holdBreaks":true,"idleSecs":180}})"},
        {"snooze_overtime", R"({"minutes":-5})", "null"},
        {"snooze_overtime", R"({"minutes":-9223372036854775808})", "null"},
        {"dismiss_overtime", "{}", "null"},
        {"get_version", "{}", "\"" + std::string(kVersion) + "\""},
        {"set_widget_view", R"({"enabled":true})", "null"},
        {"set_always_on_top", R"({"enabled":false})", "null"},
        {"log_line", R"({"message":""})", "null"},
        {"quit_app", "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        const auto reply = call(c.name, c.args);
        EXPECT_EQ(reply.kind, Kind::Resolved);
        // Compared as text, so the order of the keys counts as well: a field added to the state or
        // the settings has to be added to the expected answer in the same place.
        EXPECT_EQ(reply.payload, c.answer);
    }
    EXPECT_TRUE(timer.state.dismissed);
    // Only the three calls that concern the desktop may leave a trace there, in the order they
    // were made.
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"widget on", "top off", "quit"}));
}

// A pause answers with the state that shows it, and its end is in the
// settings file; an unknown length is refused and changes nothing.
TEST_F(CommandsTest, PauseAndResumeAnswerWithTheStateAndKeepTheEnd) {
    // Reads the file anew each time instead of asking the store in memory, which shows that the
    // call itself saved the pause. A missing key reads as null here, so after resuming it makes no
    // difference whether the key was removed or set to null.
    const auto kept = [&] {
        return nlohmann::json::parse(test::read_file(data.path() / "settings.json"))["pausedUntil"];
    };
    // The clock may move on during the call, so the end is checked against a range. If the call
    // starts at 1000 and is over by 1001, both 4600 and 4601 are right.
    const int64_t before = now_unix();
    auto reply = call("pause_reminders", R"({"length":"hour"})");
    ASSERT_EQ(reply.kind, Kind::Resolved) << reply.payload;
    const auto until = nlohmann::json::parse(reply.payload)["pausedUntil"];
    EXPECT_GE(until.get<int64_t>(), before + 3600);
    EXPECT_LE(until.get<int64_t>(), now_unix() + 3600);
    EXPECT_EQ(kept(), until);

    // "forever" is a string, as the table asks, so decoding lets it through and the handler turns
    // it down: Rejected, not BadArguments. The hour set above has to survive this.
    reply = call("pause_reminders", R"({"length":"forever"})");
    EXPECT_EQ(reply.kind, Kind::Rejected);
    EXPECT_EQ(reply.payload, R"("unknown pause length")");
    EXPECT_EQ(snapshot(timer.state).paused_until, until.get<int64_t>());

    reply = call("resume_reminders");
    EXPECT_TRUE(nlohmann::json::parse(reply.payload)["pausedUntil"].is_null());
    EXPECT_FALSE(timer.state.pause);
    EXPECT_TRUE(kept().is_null());
}

TEST_F(CommandsTest, StatsErrorRejectsWithAJsonString) {
    // The argument decodes well, since -1 is an integer. The failure comes from the fixture's
    // connection without a database, and its text arrives quoted, as JSON.
    const auto reply = call("get_stats", R"({"since":-1})");
    EXPECT_EQ(reply.kind, Kind::Rejected);
    EXPECT_EQ(reply.payload, R"("stats database unavailable")");
}

// Today's totals hold the stored rows and the phase in progress, until the
// exit flush has written that phase as a row of its own.
TEST_F(CommandsTest, TodaysTotalsCountThePhaseInProgressUntilItsRowIsWritten) {
    // One reading of the clock serves all the times below: a stored active row from 600 to 300
    // seconds ago, which makes 300 seconds, then a break that began where the row ends and is
    // still running. Asking from 3600 seconds ago takes in both.
    const int64_t now = now_unix();
    auto db = PhaseLog::open(data.file("calmora.db"));
    ASSERT_TRUE(db.has_value()) << db.error();
    ASSERT_TRUE(db->log_phase("active", now - 600, now - 300).has_value());
    stats.db = std::move(*db);
    ctx.phases = std::make_shared<PhaseQueue>();
    ctx.phases->current = {LogicalPhase::Break, now - 300, std::nullopt};
    const auto totals = [&] {
        const auto reply = call("get_stats", R"({"since":)" + std::to_string(now - 3600) + "}");
        EXPECT_EQ(reply.kind, Kind::Resolved) << reply.payload;
        return nlohmann::json::parse(reply.payload);
    };
    auto answer = totals();
    EXPECT_EQ(answer["activeSecs"], 300);
    EXPECT_EQ(answer["activeSessions"], 1);
    // The running break is counted up to the moment of the call, so it is at least 300 seconds,
    // and longer by at most the time this test has taken since `now`.
    EXPECT_GE(answer["breakSecs"].get<int64_t>(), 300);
    EXPECT_LE(answer["breakSecs"].get<int64_t>(), now_unix() - now + 300);

    // Marks the queue as flushed without writing a row for the break. The break therefore drops to
    // 0, while the stored 300 active seconds stay; were the phase still added, it would be counted
    // twice once its row exists.
    ctx.phases->closed = true;
    answer = totals();
    EXPECT_EQ(answer["breakSecs"], 0);
    EXPECT_EQ(answer["activeSecs"], 300);
}

TEST_F(CommandsTest, LogLineWritesThePageTextUnchanged) {
    testing::internal::CaptureStderr();
    // The braces show that the page's text is not taken as a format string, and the quotes that it
    // is not escaped again after decoding.
    call("log_line", R"({"message":"[page] \"quoted\" {}"})");
    call("log_line", R"({"message":""})");
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("] [calmora] [page] \"quoted\" {}\n"), std::string::npos) << err;
    // An empty message still gives a line of its own, with the space after the tag.
    EXPECT_NE(err.find("] [calmora] \n"), std::string::npos) << err;
}

TEST_F(CommandsTest, PluginOperationsActOnTheCallingWindowAndTheDataFolder) {
    test::ScopedEnv env;
    // Calls that go by HOME now work inside the temporary folder, not in the home of whoever runs
    // the tests.
    env.set("HOME", data.file("home"));
    const struct {
        const char* name;
        const char* args;
        Kind kind;
        const char* answer;  // empty: not compared
    } cases[] = {
        {"plugin:window|hide", "{}", Kind::Resolved, "null"},
        {"plugin:window|close", "{}", Kind::Resolved, "null"},
        {"plugin:window|start_resize_dragging", R"({"direction":"SouthEast"})", Kind::Resolved, "null"},
        {"plugin:window|start_resize_dragging", R"({"direction":"Up"})", Kind::BadArguments, ""},
        {"plugin:store|load", R"({"name":"settings.json"})", Kind::Resolved, R"("settings.json")"},
        {"plugin:store|set", R"({"name":"settings.json","key":"activeMin","value":50})", Kind::Resolved, "null"},
        {"plugin:store|set", R"({"name":"settings.json","key":"activeMin"})", Kind::BadArguments, ""},
        {"plugin:store|get", R"({"name":"settings.json","key":"activeMin"})", Kind::Resolved, "50"},
        {"plugin:store|get", R"({"name":"settings.json","key":"missing"})", Kind::Resolved, "null"},
        {"plugin:store|save", R"({"name":"settings.json"})", Kind::Resolved, "null"},
        {"plugin:store|get", R"({"name":"../calmora.db","key":"k"})", Kind::Rejected, ""},
        {"plugin:autostart|is_enabled", "{}", Kind::Resolved, "false"},
        {"plugin:opener|open_url", R"({"url":"https://calmora.app/help"})", Kind::Resolved, "null"},
        {"plugin:opener|open_url", R"({"url":"https://example.org/"})", Kind::Rejected, ""},
        {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", Kind::Rejected, ""},
    };
    // Order matters: the store is loaded before it is set, and saved before the file is read
    // below. The set without a value is refused and leaves 50 in place, as the get after it shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        const auto reply = call(c.name, c.args);
        EXPECT_EQ(reply.kind, c.kind) << reply.payload;
        if (*c.answer) {
            EXPECT_EQ(reply.payload, c.answer);
        }
    }
    // The refused direction and the two refused addresses are missing from this list: they were
    // stopped before they reached the desktop.
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"hide main", "close alert", "resize main SouthEast",
                                                     "open https://calmora.app/help"}));
    std::ifstream saved(data.file("settings.json"));
    // Asking for the key "missing" has not added it to the store, or it would be in the file.
    EXPECT_EQ(nlohmann::json::parse(saved), (nlohmann::json{{"activeMin", 50}}));
}

// Every entry of the table, once with arguments it takes and once with
// arguments of the wrong kind: each call is answered, and only the wrong
// arguments are refused as such.
TEST_F(CommandsTest, EveryCallIsAnsweredAndWrongArgumentsAreRefused) {
    test::ScopedEnv env;
    env.set("HOME", data.file("home"));
    const std::map<std::string_view, std::pair<const char*, const char*>> kArgs = {
        // name: {valid, wrong}
        {"get_state", {"{}", "[1]"}},
        {"get_timer_settings", {"{}", "null"}},
        {"snooze_overtime", {R"({"minutes":10})", R"({"minutes":"10"})"}},
        {"dismiss_overtime", {"{}", "7"}},
        {"pause_reminders", {R"({"length":"half-hour"})", R"({"length":30})"}},
        {"resume_reminders", {"{}", "\"now\""}},
        {"get_stats", {R"({"since":0})", R"({"since":0.5})"}},
        {"set_widget_view", {R"({"enabled":true})", R"({"enabled":"yes"})"}},
        {"set_always_on_top", {R"({"enabled":false})", R"({"enabled":0})"}},
        {"log_line", {R"({"message":"a line"})", R"({"message":["a line"]})"}},
        {"get_version", {"{}", "[]"}},
        {"quit_app", {"{}", "false"}},
        {"set_history_view", {R"({"enabled":true})", R"({"enabled":null})"}},
        {"get_history_totals", {R"({"bounds":[0,86400]})", R"({})"}},
        {"get_history_day", {R"({"from":0,"to":86400})", R"({"from":0,"to":true})"}},
        {"export_history", {"{}", "[{}]"}},
        {"delete_history", {"{}", "{\"all\":1}"}},
        {"plugin:window|hide", {"{}", "1"}},
        {"plugin:window|minimize", {"{}", "1"}},
        {"plugin:window|close", {"{}", "1"}},
        {"plugin:window|toggle_maximize", {"{}", "1"}},
        {"plugin:window|start_dragging", {"{}", "1"}},
        {"plugin:window|start_resize_dragging", {R"({"direction":"North"})", R"({"direction":1})"}},
        {"plugin:store|load", {R"({"name":"settings.json"})", R"({"name":null})"}},
        {"plugin:store|get", {R"({"name":"settings.json","key":"k"})", R"({"name":"settings.json"})"}},
        {"plugin:store|set", {R"({"name":"settings.json","key":"k","value":1})", R"({"name":"settings.json","key":1,"value":1})"}},
        {"plugin:store|save", {R"({"name":"settings.json"})", R"({"name":{}})"}},
        {"plugin:autostart|enable", {"{}", "1"}},
        {"plugin:autostart|disable", {"{}", "1"}},
        {"plugin:autostart|is_enabled", {"{}", "1"}},
        {"plugin:opener|open_url", {R"({"url":"https://calmora.app/"})", R"({"url":5})"}},
    };
    // The loop goes by the table, not by the list above, so a call added to the table without
    // arguments written down here stops the test.
    for (const auto& entry : page_calls()) {
        SCOPED_TRACE(entry.name);
        const auto args = kArgs.find(entry.name);
        ASSERT_NE(args, kArgs.end()) << "no arguments written down for " << entry.name;
        // A call that takes no arguments has an empty key in its first slot.
        const bool takes_args = !entry.args[0].key.empty();
        // Valid arguments may still end in Rejected, as for get_stats without a database. Only a
        // refusal of the arguments themselves would be wrong.
        EXPECT_NE(call(entry.name, args->second.first).kind, Kind::BadArguments);
        const auto wrong = call(entry.name, args->second.second);
        if (takes_args)
            EXPECT_EQ(wrong.kind, Kind::BadArguments) << wrong.payload;
        else
            EXPECT_NE(wrong.kind, Kind::BadArguments) << "arguments it does not take are ignored";
        EXPECT_NE(wrong.payload, R"("no answer yet")");
    }
}

// A fault in a handler does not unwind into the main loop: the call is
// answered as a failure, with one line saying which call failed.
TEST_F(CommandsTest, AHandlerThatThrowsIsAnsweredAsAFailure) {
    desktop.widget_view_throws = true;
    // Declared outside the lambda because capture_log returns the lines written, not the reply.
    CallReply reply{};
    const auto log = test::capture_log([&] { reply = call("set_widget_view", R"({"enabled":true})"); });
    EXPECT_EQ(reply.kind, Kind::Rejected);
    EXPECT_EQ(reply.payload, R"("set_widget_view failed")");
    EXPECT_EQ(log, std::vector<std::string>{
                       "page call set_widget_view: failed (the desktop failed) — answered as a failure"});
    // The same context goes on answering after the fault.
    EXPECT_EQ(call("get_version").kind, Kind::Resolved);
}

TEST_F(CommandsTest, AWindowThatIsGoneIsSaidSo) {
    // The caller is still "main", since caller_of goes by the table and not by the windows that
    // exist. The call is therefore granted, and fails only when the desktop has no such window.
    desktop.windows.clear();
    const auto reply = call("plugin:window|hide");
    EXPECT_EQ(reply.kind, Kind::Rejected);
    EXPECT_EQ(reply.payload, R"("window main not found")");
}

}  // namespace
}  // namespace calmora
