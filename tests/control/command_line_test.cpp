/*
 * Checks how the program's arguments become one action with its options, or an error text. Both
 * tests run tables of argument lists, program name first, through read_command_line. The first
 * covers lists that are accepted, including unknown arguments, which are passed over; the second
 * covers combinations that are refused, with the exact message.
 */
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace calmora {
namespace {

using Action = CommandLine::Action;

// Rows are filled by position, so a new field belongs at the end. The defaults let a row name only
// what differs, and still make the test check that json, follow and length stay unset elsewhere.
struct Case {
    std::vector<std::string> args;
    Action action;
    bool json = false, follow = false;
    std::string length = {};
};

// Launchers and the login entry may pass arguments of their own: those
// start the timer as before.
TEST(CommandLine, ReadsTheProgramsOwnOptionsAndIgnoresTheRest) {
    // --debug and --pause take the next argument whatever it looks like. So `--debug --status`
    // leaves no action and runs the timer, while `--debug log --status` asks for the status.
    // --help wins over another action, and the same action given twice counts as one.
    const Case cases[] = {
        {{"calmora"}, Action::Run},
        {{"calmora", "--autostarted"}, Action::Run},
        {{"calmora", "%U", "file.txt"}, Action::Run},
        {{"calmora", "--debug", "--status"}, Action::Run},  // the log's file, however named
        {{"calmora", "--debug", "log", "--status"}, Action::Status},
        {{"calmora", "--help"}, Action::Help},
        {{"calmora", "-h"}, Action::Help},
        {{"calmora", "--status", "--help"}, Action::Help},
        {{"calmora", "--version"}, Action::Version},
        {{"calmora", "--export-csv"}, Action::ExportCsv},
        {{"calmora", "--status"}, Action::Status},
        {{"calmora", "--status", "--json", "--follow"}, Action::Status, true, true},
        {{"calmora", "--follow", "--status"}, Action::Status, false, true},
        {{"calmora", "--pause", "30m"}, Action::Pause, false, false, "30m"},
        {{"calmora", "--pause=tomorrow"}, Action::Pause, false, false, "tomorrow"},
        {{"calmora", "--pause", "--resume"}, Action::Pause, false, false, "--resume"},  // the core refuses it
        {{"calmora", "--resume"}, Action::Resume},
        {{"calmora", "--take-break"}, Action::TakeBreak},
        {{"calmora", "--status", "--status"}, Action::Status},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto line = read_command_line(c.args);
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(line->action, c.action);
        EXPECT_EQ(line->json, c.json);
        EXPECT_EQ(line->follow, c.follow);
        // The length is kept as it was typed, not checked: "tomorrow" arrives as that word, and so
        // does "--resume" after --pause.
        EXPECT_EQ(line->pause_length, c.length);
    }
}

TEST(CommandLine, RefusesOptionsThatCannotGoTogether) {
    // Three rules are covered: --pause as the last argument has no length to take, two different
    // actions clash, and --json or --follow needs --status, so even another valid action such as
    // --resume does not make --follow acceptable.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"calmora", "--pause"}, "--pause needs a length: 30m, 1h, tomorrow, or <n>m or <n>h"},
        {{"calmora", "--status", "--resume"},
         "give one of --status, --pause, --resume, --take-break and --export-csv at a time"},
        {{"calmora", "--export-csv", "--take-break"},
         "give one of --status, --pause, --resume, --take-break and --export-csv at a time"},
        {{"calmora", "--json"}, "--json and --follow go with --status"},
        {{"calmora", "--resume", "--follow"}, "--json and --follow go with --status"},
    };
    for (const auto& c : cases) {
        const auto line = read_command_line(c.args);
        // error() may be read only when there is no value, so a line accepted by mistake must stop
        // the test here.
        ASSERT_FALSE(line) << testing::PrintToString(c.args);
        EXPECT_EQ(line.error(), c.error);
    }
}

}  // namespace
}  // namespace calmora
