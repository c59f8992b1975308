/*
 * Reads the arguments into a single CommandLine: one action, the flags that go with a status, and
 * the length of a pause. One pass collects everything, and the checks on --json and --follow come
 * after it, because options may stand in any order. A refusal is returned as text, and nothing is
 * printed here. Arguments that match no option are passed over without an error.
 */
#include "control/command_line.h"

#include <string_view>

namespace calmora {

namespace {

using Action = CommandLine::Action;

constexpr struct {
    std::string_view option;
    Action action;
} kActions[] = {
    {"--export-csv", Action::ExportCsv}, {"--status", Action::Status},        {"--pause", Action::Pause},
    {"--resume", Action::Resume},        {"--take-break", Action::TakeBreak},
};

std::unexpected<std::string> refused(std::string_view why) { return std::unexpected(std::string(why)); }

}  // namespace

std::expected<CommandLine, std::string> read_command_line(std::span<const std::string> args) {
    CommandLine line;
    bool help = false, version = false;
    // Starts at 1, past the program's own name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") help = true;
        else if (arg == "--version") version = true;
        else if (arg == "--json") line.json = true;
        else if (arg == "--follow") line.follow = true;
        else if (arg == "--debug") ++i;  // its file, read by the log
        // arg still holds this round's word when --debug has moved i on, so a log file named
        // "--status" is not taken for an option.
        for (const auto& [option, action] : kActions) {
            const bool with_value = action == Action::Pause && arg.starts_with("--pause=");
            if (arg != option && !with_value) continue;
            // Only a different action is refused: "--pause 30m --pause 1h" passes and the last
            // length stands, while "--pause 30m --resume" does not.
            if (line.action != Action::Run && line.action != action) {
                return refused("give one of --status, --pause, --resume, --take-break and --export-csv at a time");
            }
            line.action = action;
            // "--pause=30m" leaves "30m". The length is not checked here, so "--pause=" passes
            // with an empty one.
            if (with_value) {
                line.pause_length = arg.substr(std::string_view("--pause=").size());
            } else if (action == Action::Pause) {
                if (i + 1 >= args.size()) return refused("--pause needs a length: 30m, 1h, tomorrow, or <n>m or <n>h");
                // Moving i as well keeps the outer loop from reading the length as an option.
                line.pause_length = args[++i];
            }
        }
    }
    if (help || version) {
        // A fresh object drops every other option given, and help wins over version. A refusal
        // inside the loop comes first, so "--help --pause" without a length is still refused.
        CommandLine asked;
        asked.action = help ? Action::Help : Action::Version;
        return asked;
    }
    // With --json alone the action is still Run, so it is refused too.
    if ((line.json || line.follow) && line.action != Action::Status)
        return refused("--json and --follow go with --status");
    return line;
}

std::string help_text() {
    return "Usage: calmora [OPTION]\n"
           "Focus sessions and breaks, timed by when you are at the computer. Without an\n"
           "option, Calmora starts, or shows the window of the one already running.\n"
           "\n"
           "  --status             print the timer in one line, such as \"Focus — 12 min left\"\n"
           "  --status --json      the same for waybar: text, tooltip, class, percentage, alt\n"
           "  --status --follow    print again on every change (with or without --json)\n"
           "  --pause LENGTH       pause reminders: 30m, 1h, tomorrow, or <n>m or <n>h up to 24h\n"
           "  --resume             resume reminders\n"
           "  --take-break         end the session now as a break begins\n"
           "  --export-csv         write the phase log to standard output as CSV\n"
           "  --debug FILE         also write the log lines to FILE\n"
           "  --autostarted        said by the login entry: the desktop started Calmora\n"
           "  --help               print this help\n"
           "  --version            print the version\n"
           "\n"
           "--status, --pause, --resume and --take-break talk to the running Calmora over\n"
           "D-Bus (com.calmora.App1) and never start one; without one they print\n"
           "\"Calmora is not running\" and exit with status 1.\n";
}

}  // namespace calmora
