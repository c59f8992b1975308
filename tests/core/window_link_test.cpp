// The core's side of the windows, with a small script standing in for the
// window process: it is started when a window is needed, hears where the
// windows were, has its pages' calls answered, and is replaced when it ends
// or goes silent.

#include "core/window_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/log_capture.h"
#include "support/main_context.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using Json = nlohmann::json;

class WindowLinkTest : public ::testing::Test {
protected:
    std::unique_ptr<WindowLink> make_link(std::vector<std::string> extra = {},
                                          std::chrono::milliseconds answer_within = std::chrono::seconds(10),
                                          std::chrono::milliseconds retry_after = std::chrono::seconds(1)) {
        std::vector<std::string> argv{"python3", CALMORA_FAKE_WINDOWS, heard_file_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<WindowLink>(
            WindowLink::Options{argv, "https://calmora.app", std::chrono::seconds(60), answer_within, retry_after,
                                4 * retry_after},
            [this](std::string_view label, std::string_view uri, std::string_view message, Respond respond) {
                calls_.push_back(std::string(label) + " " + std::string(uri) + " " + std::string(message));
                respond(reply::answer("1.0.2"));
            },
            [] {});
    }

    // Every frame the stand-in has read so far.
    std::vector<Json> heard() const {
        std::vector<Json> frames;
        std::ifstream in(heard_file_);
        for (std::string line; std::getline(in, line);) frames.push_back(Json::parse(line));
        return frames;
    }

    // A link to `argv` that tells `told` of each window newly shown.
    std::unique_ptr<WindowLink> make_telling_link(std::vector<std::string> argv, std::vector<std::string>& told) {
        WindowLink::Options options{std::move(argv), "https://calmora.app"};
        options.on_shown = [&told](std::string_view label) { told.emplace_back(label); };
        return std::make_unique<WindowLink>(
            std::move(options),
            [](std::string_view, std::string_view, std::string_view, Respond respond) { respond(reply::answer("")); },
            [] {});
    }

    bool heard_type(const std::string& type) const {
        const auto frames = heard();
        return std::ranges::any_of(frames, [&](const Json& frame) { return frame["type"] == type; });
    }

    // How many stand-ins have started so far.
    long launches() const {
        std::ifstream in(heard_file_.string() + ".launches");
        return std::ranges::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    }

    test::TempDir dir_;
    std::filesystem::path heard_file_ = dir_.path() / "heard";
    std::vector<std::string> calls_;
};

TEST_F(WindowLinkTest, AWindowNeededStartsTheProcessWhichHearsWhereTheWindowsWere) {
    auto link = make_link();
    EXPECT_FALSE(link->running());
    std::vector<std::string> log;
    log = test::capture_log([&] {
        ASSERT_TRUE(link->show("main", "launch"));
        ASSERT_TRUE(test::main_context_until([&] { return heard_type("answer"); }));
    });
    // Its log lines are the core's to write, as any outside text.
    EXPECT_EQ(log, (std::vector<std::string>{"window process: started", "shown: main\\n[forged]"}));
    auto frames = heard();
    EXPECT_EQ(frames[0], Json({{"type", "start"},
                               {"places", Json::object()},
                               {"website", "https://calmora.app"},
                               {"release_after", 60}}));
    EXPECT_EQ(frames[1], Json({{"type", "show"}, {"label", "main"}, {"reason", "launch"}}));
    EXPECT_EQ(frames.back(), Json({{"type", "answer"}, {"call", 1}, {"kind", "resolved"}, {"payload", "\"1.0.2\""}}));
    EXPECT_EQ(calls_, std::vector<std::string>{"main calmora://app/index.html {\"id\":1,\"cmd\":\"get_version\"}"});
    EXPECT_TRUE(link->exists("main"));
    EXPECT_FALSE(link->exists("alert"));

    // Every window hidden, the process ends of itself; the next one hears where the main window was.
    log = test::capture_log([&] {
        link->emit("end", "0", "");
        ASSERT_TRUE(test::main_context_until([&] { return !link->running(); }));
    });
    EXPECT_EQ(log, std::vector<std::string>{"window process: ended — every window had been hidden"});
    EXPECT_FALSE(link->exists("main"));
    std::filesystem::remove(heard_file_);
    ASSERT_TRUE(link->show("alert", "overtime"));
    ASSERT_TRUE(test::main_context_until([&] { return heard_type("show"); }));
    EXPECT_EQ(heard()[0]["places"]["main"], place_json({10, 20, 380, 520, true, "view=widget"}));
}

TEST_F(WindowLinkTest, AProcessThatEndsBadlyOrGoesSilentIsReplacedByTheNextWindowNeeded) {
    const struct {
        const char* what;
        std::vector<std::string> extra;
        const char* end_with;  // sent as the payload of an "end" event; empty: say nothing
        std::chrono::milliseconds answer_within;
        std::vector<std::string> said;
    } cases[] = {
        {"crashed", {}, "3", std::chrono::seconds(10),
         {"window process: exited with status 3 — the timer goes on; the next window needed starts a new one"}},
        // Silent once it has shown its window; the time allowed covers the
        // stand-in's start on a busy machine (Python took over 2 s beside
        // two sanitizer builds), which the pings already wait for.
        {"silent", {"silent"}, "", std::chrono::seconds(5),
         {"window process: no answer for 5000 ms — ending it",
          "window process: killed by signal 9 — the timer goes on; the next window needed starts a new one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto link = make_link(c.extra, c.answer_within);
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }));
        const auto log = test::capture_log([&] {
            if (*c.end_with) link->emit("end", c.end_with, "");
            ASSERT_TRUE(test::main_context_until([&] { return !link->running(); }));
        });
        EXPECT_EQ(log, c.said);
        EXPECT_FALSE(link->exists("alert"));
        ASSERT_TRUE(link->show("alert", "overtime"));
        EXPECT_TRUE(test::main_context_until([&] { return link->exists("alert"); }));
    }
}

// Its windows hidden long enough, a process ends just as the break window
// is asked of it: the next process is asked instead.
TEST_F(WindowLinkTest, AWindowAskedOfAProcessThatEndsIsAskedOfTheNext) {
    auto link = make_link({"quits-first"});
    const auto log = test::capture_log([&] {
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }));
    });
    EXPECT_EQ(std::ranges::count(log, "window process: started"), 2);
    EXPECT_EQ(std::ranges::count(log, "window process: ended — every window had been hidden"), 1);
}

TEST_F(WindowLinkTest, WindowCommandsGoOnlyToWindowsThereAreAndTheSaveDialogAnswersLater) {
    auto link = make_link();
    EXPECT_FALSE(link->act_on_window("main", WindowAction::Hide));  // no process, no window
    ASSERT_TRUE(link->show("main", "launch"));
    ASSERT_TRUE(test::main_context_until([&] { return link->exists("main"); }));
    std::optional<std::optional<std::filesystem::path>> chosen;
    link->choose_export_path("calmora-history.csv", [&](std::optional<std::filesystem::path> path) { chosen = path; });
    EXPECT_FALSE(chosen);  // the dialog's answer comes as a message of its own
    ASSERT_TRUE(test::main_context_until([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, std::filesystem::path("/tmp/chosen.csv"));
    EXPECT_TRUE(link->start_resize_drag("main", ResizeEdge::SouthEast));
    EXPECT_FALSE(link->act_on_window("alert", WindowAction::Close));
    EXPECT_TRUE(link->act_on_window("main", WindowAction::Close));
    ASSERT_TRUE(test::main_context_until([&] { return !link->exists("main"); }));
    const auto frames = heard();
    const auto sent = [&](const Json& message) { return std::ranges::find(frames, message) != frames.end(); };
    EXPECT_TRUE(sent({{"type", "choose_path"}, {"request", 1}, {"suggested", "calmora-history.csv"}}));
    EXPECT_TRUE(sent({{"type", "resize_drag"}, {"label", "main"}, {"edge", "SouthEast"}}));
    EXPECT_TRUE(sent({{"type", "act"}, {"label", "main"}, {"action", "Close"}}));
    EXPECT_FALSE(sent({{"type", "act"}, {"label", "alert"}, {"action", "Close"}}));
}

// The tray's Settings: a window not shown yet hears its event once it is
// shown (its page listens by then); a shown one hears it at once.
TEST_F(WindowLinkTest, AnEventForAWindowNotShownYetWaitsUntilItIs) {
    auto link = make_link();
    EXPECT_FALSE(link->shown("main"));
    ASSERT_TRUE(link->show_then_emit("main", "tray menu: settings", "open_settings"));
    ASSERT_TRUE(test::main_context_until([&] { return heard_type("event"); }));
    EXPECT_TRUE(link->shown("main"));
    ASSERT_TRUE(link->show_then_emit("main", "tray menu: settings", "open_settings"));
    ASSERT_TRUE(test::main_context_until([&] {
        const auto frames = heard();
        return std::ranges::count(frames, Json("event"), [](const Json& frame) { return frame["type"]; }) == 2;
    }));
    std::vector<Json> commands;  // the pings and the answer to the page's call left out
    for (const auto& frame : heard()) {
        if (frame["type"] != "ping" && frame["type"] != "answer") commands.push_back(frame);
    }
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1]["type"], "show");
    const Json event{{"type", "event"}, {"name", "open_settings"}, {"payload", "null"}, {"key", ""}};
    EXPECT_EQ(commands[2], event);
    EXPECT_EQ(commands[3], event);
}

// The core counts a break window as shown when it is on screen: told once
// a showing, not again while the window stays shown.
TEST_F(WindowLinkTest, AWindowNewlyShownIsToldOnce) {
    std::vector<std::string> told;
    auto link = make_telling_link({"python3", CALMORA_FAKE_WINDOWS, heard_file_.string()}, told);
    ASSERT_TRUE(link->show("alert", "overtime"));
    ASSERT_TRUE(test::main_context_until([&] { return !told.empty(); }));
    ASSERT_TRUE(link->show("alert", "overtime"));  // shown already
    ASSERT_TRUE(link->show("main", "launch"));     // heard after the second showing of the alert
    ASSERT_TRUE(test::main_context_until([&] { return told.size() == 2; }));
    ASSERT_TRUE(link->act_on_window("alert", WindowAction::Close));
    ASSERT_TRUE(test::main_context_until([&] { return !link->exists("alert"); }));
    ASSERT_TRUE(link->show("alert", "overtime"));
    ASSERT_TRUE(test::main_context_until([&] { return told.size() == 3; }));
    EXPECT_EQ(told, (std::vector<std::string>{"alert", "main", "alert"}));
}

// A window process that cannot start is said once for as long as it cannot,
// not once for every window asked of it; after a start that worked, the
// next failure is said again.
TEST_F(WindowLinkTest, AFailingStartIsSaidOnceUntilAStartWorks) {
    const auto program = dir_.path() / "calmora-windows";
    std::vector<std::string> told;
    auto link = make_telling_link({program.string()}, told);
    const auto failing_starts = [&] {
        return test::capture_log([&] {
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(link->show("alert", "overtime"));
        });
    };
    const auto said_once = [](const std::vector<std::string>& log) {
        return log.size() == 1 && log[0].starts_with("window process: could not start (");
    };
    EXPECT_PRED1(said_once, failing_starts());
    EXPECT_EQ(failing_starts(), std::vector<std::string>{});

    std::ofstream(program) << "#!/bin/sh\nexec python3 " << CALMORA_FAKE_WINDOWS << " " << heard_file_ << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto log = test::capture_log([&] {
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }));
        link->emit("end", "0", "");
        ASSERT_TRUE(test::main_context_until([&] { return !link->running(); }));
    });
    EXPECT_EQ(std::ranges::count(log, "window process: started"), 1);
    std::filesystem::remove(program);
    EXPECT_PRED1(said_once, failing_starts());
    EXPECT_EQ(told, std::vector<std::string>{"alert"});  // nothing shown while nothing could start
}

// A process that says what it may not is a broken one: it is ended after a
// few lines, whatever it goes on saying, keeps nothing in the core, and the
// window asked of it is asked of the next.
TEST_F(WindowLinkTest, AProcessThatSaysWhatItMayNotIsEndedAndTheWindowAskedOfTheNext) {
    const std::string started = "window process: started";
    const std::string killed =
        "window process: killed by signal 9 — the timer goes on; the next window needed starts a new one";
    const std::string retry =
        "window process: ended before showing every window asked of it — trying again in 10 ms, then less and less "
        "often until a window shows";
    const std::string shown = "shown: alert\\n[forged]";
    // The one tried again is started as any.
    const struct {
        const char* mode;
        std::vector<std::string> said;
    } cases[] = {
        {"zero-flood",
         {started, "window process: refused a message (not a JSON object)",
          "window process: refused a message (not a JSON object)",
          "window process: refused 3 messages, the last (not a JSON object) — ending it", killed, retry, started,
          shown}},
        {"made-up-labels",
         {started, "window process: refused a message ('window' without a proper 'label')",
          "window process: refused a message ('window' without a proper 'label')",
          "window process: refused 3 messages, the last ('window' without a proper 'label') — ending it", killed,
          retry, started, shown}},
        {"over-limit",
         {started, "window process: a frame of 8388609 bytes is over the limit of 8388608 — ending it", killed, retry,
          started, shown}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        heard_file_ = dir_.path() / c.mode;
        auto link = make_link({c.mode, "1"}, std::chrono::seconds(10), std::chrono::milliseconds(10));
        const auto log = test::capture_log([&] {
            ASSERT_TRUE(link->show("alert", "overtime"));
            ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }, std::chrono::seconds(30)));
        });
        EXPECT_EQ(log, c.said);
        EXPECT_EQ(launches(), 2);
        // Where made-up windows were, or a window of a size no page has, is not kept.
        std::vector<Json> starts;
        std::ranges::copy_if(heard(), std::back_inserter(starts), [](const Json& f) { return f["type"] == "start"; });
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()["places"], Json::object());
    }
}

// A message the core would send that is longer than the channel allows is
// not sent, and the log says so; the process goes on.
TEST_F(WindowLinkTest, AMessageTooLongForTheChannelIsNotSent) {
    auto link = make_link();
    ASSERT_TRUE(link->show("main", "launch"));
    ASSERT_TRUE(test::main_context_until([&] { return link->exists("main"); }));
    const std::string payload(FrameChannel::kMaxFrame, 'x');
    const auto size = frame_of(CoreSays::Event, {{"name", "tick"}, {"payload", payload}, {"key", ""}}).size();
    const auto log = test::capture_log([&] { link->emit("tick", payload, ""); });
    EXPECT_EQ(log, std::vector<std::string>{"window process: a 'event' message of " + std::to_string(size) +
                                            " bytes is over the limit of 8388608 — not sent"});
    link->emit("tick", "{}", "");
    ASSERT_TRUE(test::main_context_until([&] { return heard_type("event"); }));
    EXPECT_TRUE(link->running());
}

TEST(WindowLinkRetries, TheWaitDoublesUpToItsMost) {
    const WindowLink::Options options{};
    const std::pair<unsigned, std::chrono::milliseconds> cases[] = {
        {0, std::chrono::seconds(1)},  {1, std::chrono::seconds(2)},  {5, std::chrono::seconds(32)},
        {6, std::chrono::seconds(60)}, {7, std::chrono::seconds(60)}, {1000, std::chrono::seconds(60)},
    };
    for (const auto& [retries, delay] : cases) EXPECT_EQ(WindowLink::retry_delay(options, retries), delay) << retries;
}

// A process that ends before the window asked of it shows, having said a
// word or not, is replaced after a while, not at once and not never; the
// spell is one line, and a window shown ends it.
TEST_F(WindowLinkTest, AWindowAskedOfProcessesThatKeepEndingIsAskedAgainAfterAWhile) {
    const std::string exited =
        "window process: exited with status 1 — the timer goes on; the next window needed starts a new one";
    const std::string retry =
        "window process: ended before showing every window asked of it — trying again in 10 ms, then less and less "
        "often until a window shows";
    const std::string shown = "shown: alert\\n[forged]";
    // Several stand-ins start one after the other, each in over a second
    // on a busy machine.
    constexpr auto kStandInsStart = std::chrono::seconds(60);
    // Says a word and exits, three times over; shows the window; then once
    // more. Past the first one tried again, the tries go unlogged.
    heard_file_ = dir_.path() / "says-one-thing";
    auto link = make_link({"says-one-thing", "1,2,3,5"}, std::chrono::seconds(10), std::chrono::milliseconds(10));
    auto log = test::capture_log([&] {
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }, kStandInsStart));
        link->emit("end", "3", "");
        ASSERT_TRUE(test::main_context_until([&] { return !link->running(); }, kStandInsStart));
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }, kStandInsStart));
    });
    const std::string started = "window process: started";
    EXPECT_EQ(log, (std::vector<std::string>{
                       started, exited, retry, started, exited, shown,
                       "window process: exited with status 3 — the timer goes on; the next window needed starts a "
                       "new one",
                       started, exited, retry, started, shown}));
    EXPECT_EQ(launches(), 6);

    // Stopped before it said a word: ended for not answering, then replaced.
    heard_file_ = dir_.path() / "stops";
    link = make_link({"stops", "1"}, std::chrono::seconds(5), std::chrono::milliseconds(10));
    log = test::capture_log([&] {
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return link->exists("alert"); }, kStandInsStart));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"window process: started",
                                             "window process: no answer for 5000 ms — ending it",
                                             "window process: killed by signal 9 — the timer goes on; the next "
                                             "window needed starts a new one",
                                             retry, "window process: started", shown}));
}

// Until the wait is over no process starts, however many windows are asked.
TEST_F(WindowLinkTest, NoProcessStartsBeforeTheWaitIsOver) {
    auto link = make_link({"says-one-thing"}, std::chrono::seconds(10), std::chrono::hours(1));
    const auto log = test::capture_log([&] {
        ASSERT_TRUE(link->show("alert", "overtime"));
        ASSERT_TRUE(test::main_context_until([&] { return !link->running(); }));
        EXPECT_TRUE(link->show("main", "launch"));
        EXPECT_TRUE(link->load("main"));
    });
    EXPECT_FALSE(link->running());
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "window process: started",
                       "window process: exited with status 1 — the timer goes on; the next window needed starts a "
                       "new one",
                       "window process: ended before showing every window asked of it — trying again in 3600000 "
                       "ms, then less and less often until a window shows"}));
}

}  // namespace
}  // namespace calmora
