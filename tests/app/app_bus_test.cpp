// Calmora for scripts and status bars: the D-Bus interface com.calmora.App1
// read and called with gdbus, and the command line, against the real
// program on its private bus; and both without a running Calmora.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/page_test.h"
#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// Runs the built program itself, so each call is a process of its own beside the Calmora under
// test.
CommandRun calmora_cli(const std::vector<std::string>& options) {
    std::vector<std::string> argv{CALMORA_EXECUTABLE};
    argv.insert(argv.end(), options.begin(), options.end());
    return run_captured(argv, 20s);
}

// Builds the argument list without running it, so that callers can choose between the full result,
// as call does, and the output alone, as property does.
std::vector<std::string> gdbus(const std::string& method, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{
        "gdbus",    "call", "--session", "--dest", "com.calmora.app", "--object-path", "/com/calmora/app",
        "--method", method};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Takes the short method name: call("Pause", {"30m"}) runs com.calmora.App1.Pause with 30m as its
// argument.
CommandRun call(const std::string& method, const std::vector<std::string>& args = {}) {
    return run_captured(gdbus("com.calmora.App1." + method, args));
}

// One property as gdbus prints it: "(<'active'>,)", "(<uint64 118>,)", "(<false>,)".
std::string property(const std::string& name) {
    // A failed read gives an empty text, which number() in turn reports as -1.
    return output_of(gdbus("org.freedesktop.DBus.Properties.Get", {"com.calmora.App1", name})).value_or("");
}

// Picks the integer from between the angle brackets, with or without a 64-bit type name before it:
// "(<uint64 118>,)" and "(<118>,)" both give 118. A property that cannot be read or is no integer
// gives -1.
int64_t number(const std::string& name) {
    std::smatch found;
    const auto printed = property(name);
    if (!std::regex_search(printed, found, std::regex(R"(<(?:u?int64 )?(-?\d+)>)"))) return -1;
    return std::stoll(found[1]);
}

// Asks the bus daemon about the name instead of calling Calmora, so that the question itself
// cannot start the program. The expected text includes the newline gdbus prints.
bool name_owned() {
    return output_of({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                      "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "com.calmora.app"}) ==
           "(true,)\n";
}

// With no Calmora running, no command starts one: each says so and fails.
TEST(NoCalmora, EachCommandSaysSoAndStartsNone) {
    DesktopSession desktop;
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--status"},
                                                    {"--status", "--json"},
                                                    {"--status", "--follow"},
                                                    {"--pause", "30m"},
                                                    {"--resume"},
                                                    {"--take-break"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        const auto run = calmora_cli(options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Calmora is not running\n");
        EXPECT_EQ(run.out, "");
    }
    // A program started by mistake would show in two places even if the messages above were right:
    // its name on the bus and its database in the data folder.
    EXPECT_FALSE(name_owned());
    EXPECT_FALSE(std::filesystem::exists(desktop.data_dir() / "calmora.db"));

    // Help and version succeed without a running Calmora, and two commands at once are a usage
    // error with status 2, distinct from the 1 that means none is running.
    const auto help = calmora_cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: calmora [OPTION]\n")) << help.out;
    EXPECT_NE(help.out.find("--take-break"), std::string::npos);
    const auto version = calmora_cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(calmora \d+\.\d+\.\d+\n)"))) << version.out;
    const auto wrong = calmora_cli({"--status", "--resume"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Try 'calmora --help'."), std::string::npos);
    EXPECT_FALSE(name_owned());
}

// Starts Calmora in the background with focus sessions of two minutes, short enough for a test to
// wait until one runs out.
class Scripted : public AppTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        // The page's first start writes its login-entry keys: main_page_ready() waits for that.
        std::ofstream(desktop_.data_dir() / "settings.json")
            << R"({"activeMin": 2, "startInBackground": true, "telemetryEnabled": false})";
        launch();
        // The tests use the bus and the command line straight away, so set-up ends only once a
        // status request has succeeded.
        ASSERT_TRUE(eventually([] { return calmora_cli({"--status"}).status == 0; }, kAppears, 200ms));
    }
};

// The cases run in order against one Calmora, so the refusals are checked while a pause is on:
// what "24h" set must survive "0m", "25h" and the rest unchanged. The longest length accepted here
// is 24 hours.
TEST_F(Scripted, PauseTakesTheLengthsAPersonTypesAndRefusesTheRestChangingNothing) {
    const struct {
        const char* length;
        int64_t secs;  // 0: refused
    } cases[] = {
        {"30m", 1800}, {"1h", 3600}, {"90m", 5400}, {"24h", 86'400}, {"0m", 0},
        {"25h", 0},    {"soon", 0},  {"", 0},       {"30", 0},       {"1e3m", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const int64_t before = number("PausedUntil");
        // The clock is read before the call and again after it, so the range holds however long
        // gdbus takes: asked at 1000 for "30m" and checked at 1002, PausedUntil must lie between
        // 2800 and 2802.
        const int64_t asked = wall_seconds();
        const auto run = call("Pause", {c.length});
        if (c.secs == 0) {
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find("GDBus.Error:com.calmora.App1.Error.InvalidLength: \"" + std::string(c.length) +
                                   "\" is not a pause length"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(number("PausedUntil"), before);
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        const int64_t until = number("PausedUntil");
        EXPECT_GE(until, asked + c.secs);
        // This bound also shows that a new pause replaces the old one instead of adding to it:
        // "1h" after "30m" ends 3600 seconds from now, not 5400.
        EXPECT_LE(until, wall_seconds() + c.secs);
    }
    // An argument of the wrong type never reaches the timer.
    const int64_t before = number("PausedUntil");
    // gdbus fits its arguments to the method's signature, so that 30 in the table above arrives as
    // a string; dbus-send sends the integer as it is typed.
    const auto typed = run_captured({"dbus-send", "--session", "--print-reply", "--dest=com.calmora.app",
                                     "/com/calmora/app", "com.calmora.App1.Pause", "int32:30"});
    EXPECT_NE(typed.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << typed.err;
    EXPECT_EQ(number("PausedUntil"), before);

    EXPECT_EQ(call("Resume").status, 0);
    EXPECT_EQ(number("PausedUntil"), 0);
    EXPECT_EQ(call("Resume").status, 0);  // nothing to resume: nothing to refuse
    EXPECT_TRUE(calmora_->logs("pause: reminders resumed"));
}

TEST_F(Scripted, TheCommandLineShowsPausesAndTakesABreakWithoutABreakWindow) {
    auto status = calmora_cli({"--status"});
    // How much of the two-minute session is left depends on how long the start took, so both
    // figures pass.
    EXPECT_TRUE(status.out == "Focus — 2 min left\n" || status.out == "Focus — 1 min left\n") << status.out;
    const auto json = nlohmann::json::parse(calmora_cli({"--status", "--json"}).out);
    for (const char* key : {"text", "tooltip", "class", "percentage", "alt"}) EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json["class"], "focus");

    EXPECT_EQ(calmora_cli({"--pause", "90m"}).status, 0);
    status = calmora_cli({"--status"});
    EXPECT_TRUE(status.out.starts_with("Paused until ")) << status.out;
    EXPECT_EQ(nlohmann::json::parse(calmora_cli({"--status", "--json"}).out)["class"], "paused");
    // The option is well formed and only its value is refused, so the status is 1 and not the 2 of
    // a usage error.
    const auto refused = calmora_cli({"--pause", "soon"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("calmora: \"soon\" is not a pause length")) << refused.err;
    EXPECT_EQ(calmora_cli({"--resume"}).status, 0);
    EXPECT_EQ(number("PausedUntil"), 0);

    EXPECT_EQ(calmora_cli({"--take-break"}).status, 0);
    EXPECT_EQ(property("Phase"), "(<'break'>,)\n");
    EXPECT_EQ(calmora_cli({"--status"}).out, "Break — under 1 min\n");
    // A second request during the break must fail with a reason rather than start the break over.
    const auto again = calmora_cli({"--take-break"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "calmora: A break is already on.\n");
    EXPECT_TRUE(calmora_->logs("break: taken now, as asked — no break window"));
    // The focus session that the break cut short must still be logged as an active phase. The
    // entry may come after the command has returned, hence the wait.
    EXPECT_TRUE(eventually(
        [&] {
            return std::ranges::any_of(calmora_->log(),
                                       [](const auto& line) { return line.starts_with("logged phase 'active' ("); });
        },
        5s, kLookAgain));
    // Here running out of time is the success: the break window must not turn up at any look
    // within three seconds.
    EXPECT_FALSE(eventually([] { return shown_window("Calmora — break").has_value(); }, 3s, kLookAgain));
}

// ShowWindow and OpenHistory do what the tray and the history button do.
TEST_F(Scripted, TheWindowAndTheHistoryOpenWhenAsked) {
    EXPECT_FALSE(shown_window("Calmora"));  // started in the background
    EXPECT_EQ(call("ShowWindow").status, 0);
    const auto shown = wait_for_window("Calmora");
    ASSERT_TRUE(shown);
    // The width has to start below 760, or the check at the end would pass without OpenHistory
    // having done anything.
    EXPECT_LT(shown->width, 760);
    ASSERT_TRUE(main_page_ready());  // a page still loading would miss the ask
    EXPECT_EQ(call("OpenHistory").status, 0);
    // The call returns without waiting for the window manager, so the size is looked up again
    // until both minimums are reached.
    EXPECT_TRUE(eventually(
        [] {
            const auto grown = shown_window("Calmora");
            return grown && grown->width >= 760 && grown->height >= 680;
        },
        kAppears, kLookAgain));
}

// A status bar that follows: a line at once, then one on each change, and
// PropertiesChanged once per change of phase and once a minute, never every
// second.
TEST_F(Scripted, FollowersHearOfEachChangeAndTheCountdownOnceAMinute) {
    // The children write to files, so the test can read everything printed so far as often as it
    // likes. The folder is declared before them and therefore removed after they are gone.
    TempDir dir;
    const UniqueFd follow_out(::open(dir.file("follow").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const UniqueFd monitor_out(::open(dir.file("monitor").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // The monitor records the signals on the bus while the follower shows what a status bar would
    // receive; the two are checked separately below.
    ChildProcess monitor({"gdbus", "monitor", "--session", "--dest", "com.calmora.app", "--object-path",
                          "/com/calmora/app"},
                         {.stdout_fd = monitor_out.get()});
    ChildProcess follower({CALMORA_EXECUTABLE, "--status", "--follow"}, {.stdout_fd = follow_out.get()});
    const auto lines = [&] { return read_file(dir.file("follow")); };
    ASSERT_TRUE(eventually([&] { return lines().starts_with("Focus — "); }, kAppears, kLookAgain));

    // The session of two minutes runs out into overtime while the test waits.
    ASSERT_TRUE(calmora_->logs("overtime — opening break window", 150s));
    EXPECT_TRUE(
        eventually([&] { return lines().find("Overtime — under 1 min\n") != std::string::npos; }, 5s, kLookAgain))
        << lines();
    std::this_thread::sleep_for(2s);  // seconds of overtime that must not be sent
    const auto monitored = read_file(dir.file("monitor"));
    // Each signal is printed with its name, so counting the name counts the signals; searching on
    // from one past the last match keeps the loop moving.
    std::size_t changes = 0;
    for (auto at = monitored.find("PropertiesChanged"); at != std::string::npos;
         at = monitored.find("PropertiesChanged", at + 1))
        ++changes;
    // The minute the countdown turned, the overtime, and the break window's
    // showing at most, in over two minutes.
    EXPECT_GE(changes, 2u) << monitored;
    // A signal for each second would have given well over a hundred by now.
    EXPECT_LE(changes, 4u) << monitored;
    EXPECT_NE(monitored.find("'Phase': <'overtime'>"), std::string::npos) << monitored;

    calmora_->signal(SIGTERM);
    EXPECT_EQ(follower.wait(10s), 1);  // Calmora ended: the follower says so and ends
}

// What the interface reads is what the main page shows.
class BusAndPage : public PageTest {
protected:
    void SetUp() override {
        store_settings(R"({"activeMin": 3, "idleSecs": 240, "telemetryEnabled": false})");
        PageTest::SetUp();
    }
};

// The state is one snapshot, while each property read later starts a gdbus of its own. Figures
// that run on meanwhile may therefore differ by two seconds, and the others must match exactly.
TEST_F(BusAndPage, ThePropertiesAreTheMainPagesFigures) {
    ASSERT_TRUE(main_page_loaded());
    const auto state = core_state();
    EXPECT_EQ(number("SessionSeconds"), state["activeSecs"].get<int64_t>());
    EXPECT_EQ(number("IdleThresholdSeconds"), state["idleThreshold"].get<int64_t>());
    EXPECT_EQ(property("Phase"), "(<'" + state["phase"].get<std::string>() + "'>,)\n");
    EXPECT_EQ(property("Halted"), "(<false>,)\n");
    EXPECT_NEAR(static_cast<double>(number("SecondsLeft")), state["remaining"].get<double>(), 2.0);
    // Today starts at local midnight, and getTime() counts milliseconds, so it is divided by 1000
    // to give seconds. A rejected call also reaches done, as an object with an error, so the test
    // fails with the reason instead of waiting for the script to time out.
    const auto totals = driver().execute_async(
        "const done = arguments[arguments.length - 1];"
        "const midnight = new Date(); midnight.setHours(0, 0, 0, 0);"
        "window.calmora.invoke('get_stats', { since: midnight.getTime() / 1000 })"
        ".then(done, (e) => done({ error: String(e) }));");
    ASSERT_FALSE(totals.contains("error")) << totals;
    EXPECT_EQ(number("TodaySessions"), totals["activeSessions"].get<int64_t>());
    EXPECT_NEAR(static_cast<double>(number("TodayActiveSeconds")), totals["activeSecs"].get<double>(), 2.0);
    // Overtime and break time stand still during a focus session, so they need no tolerance.
    EXPECT_EQ(number("TodayOvertimeSeconds"), totals["overtimeSecs"].get<int64_t>());
    EXPECT_EQ(number("TodayBreakSeconds"), totals["breakSecs"].get<int64_t>());
    // This compares the number as drawn on the page, which the figures from get_stats alone would
    // not prove.
    EXPECT_EQ(text_of("stat-sessions"), std::to_string(number("TodaySessions")));
}

}  // namespace
}  // namespace calmora::test
