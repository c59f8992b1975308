#pragma once
// The program's one logging routine: "[time] [calmora] message" to standard
// error and, after `open_debug_log`, also to the --debug file. Callable from
// every thread.

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace calmora {

void emit_log(std::string_view message);

// In a process whose lines another process writes (the window process's go
// to the core, which keeps the one log), every message goes to `sink`
// instead. Set once, at start-up.
using LogSink = void (*)(std::string_view message);
void divert_log(LogSink sink);

// Splices values into a "{}" template, in order; extra "{}" stay as written.
template <typename... Args>
std::string log_format(std::string_view templ, const Args&... args) {
    std::ostringstream out;
    [[maybe_unused]] auto splice = [&](const auto& value) {
        const auto at = templ.find("{}");
        if (at == std::string_view::npos) return;
        out << templ.substr(0, at) << value;
        templ.remove_prefix(at + 2);
    };
    (splice(args), ...);
    out << templ;
    return out.str();
}

template <typename... Args>
void logf(std::string_view templ, const Args&... args) {
    emit_log(log_format(templ, args...));
}

// One log line without its line feed, local time with milliseconds.
std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message);

// Start-up: opens the --debug file named in `args`, if any, and logs the outcome.
void open_debug_log(std::span<const std::string> args);

// The path that follows the first "--debug", unless it is the last argument.
std::optional<std::string> find_debug_log_path(std::span<const std::string> args);

// The process-wide --debug file; empty until start-up fills it. Never
// destroyed: a thread that outlives main, such as the Wayland dispatch
// thread saying why it ended, may still log while the process exits.
struct DebugLog {
    std::mutex mutex;
    UniqueFd file;
};
extern DebugLog& DEBUG_LOG;

}  // namespace calmora
