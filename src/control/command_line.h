#pragma once
// The program's own options. Anything else is ignored: launchers and the
// login entry may pass arguments of their own.

#include <expected>
#include <span>
#include <string>

namespace calmora {

struct CommandLine {
    enum class Action { Run, Help, Version, ExportCsv, Status, Pause, Resume, TakeBreak };
    Action action = Action::Run;
    bool json = false;    // --status as waybar reads it
    bool follow = false;  // --status printed again on every change
    std::string pause_length;
};

// The error says what is wrong with the options given.
std::expected<CommandLine, std::string> read_command_line(std::span<const std::string> args);

// What --help prints.
std::string help_text();

}  // namespace calmora
