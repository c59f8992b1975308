#pragma once
// The program's twelve commands as the page bridge sees them: a plain
// function from (name, JSON arguments) to an answer. The bridge checks the
// caller first; the dispatcher runs on the UI thread.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/stats.h"
#include "lib/timer_state.h"

namespace calmora {

// The window work behind the window commands, done by the desktop shell.
class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual void set_widget_view(bool enabled) = 0;
    virtual void set_always_on_top(bool enabled) = 0;
    virtual void quit_app() = 0;
};

struct CommandContext {
    SharedTimer& timer;
    StatsDb& stats;
    ShellWindows& shell;
    bool autostarted;
};

struct CommandReply {
    enum class Kind {
        Resolved,      // payload: the answer as JSON
        Rejected,      // payload: the error as a JSON string
        BadArguments,  // payload: a message naming the command and the key
        NotFound,      // payload: a message naming the command
    };
    Kind kind;
    std::string payload;
};

CommandReply dispatch_command(std::string_view name, const nlohmann::json& args, CommandContext& ctx);

}  // namespace calmora
