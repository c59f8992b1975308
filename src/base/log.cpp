#include "base/log.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/outside_text.h"
#include "base/write_all.h"

namespace calmora {

DebugLog& DEBUG_LOG = *new DebugLog;

std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message) {
    using namespace std::chrono;
    const auto since_epoch = when.time_since_epoch();
    auto secs = floor<seconds>(since_epoch);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    const std::time_t t = secs.count();
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    const auto len = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>(millis));
    std::string line;
    line.reserve(len + message.size() + 24);
    line.append("[").append(stamp, len).append(ms).append("] [calmora] ").append(message);
    return line;
}

namespace {
std::atomic<LogSink> diverted{nullptr};
}  // namespace

void divert_log(LogSink sink) { diverted = sink; }

void emit_log(std::string_view message) {
    if (const LogSink sink = diverted.load()) {
        sink(message);
        return;
    }
    std::string line = format_log_line(std::chrono::system_clock::now(), message);
    line.push_back('\n');
    // One stdio call holds the stream lock for the whole line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::lock_guard lock(DEBUG_LOG.mutex);
    if (DEBUG_LOG.file) write_all(DEBUG_LOG.file.get(), line);
}

std::optional<std::string> find_debug_log_path(std::span<const std::string> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--debug") continue;
        if (i + 1 == args.size()) return std::nullopt;
        return args[i + 1];
    }
    return std::nullopt;
}

void open_debug_log(std::span<const std::string> args) {
    const auto path = find_debug_log_path(args);
    if (!path) return;
    // Close-on-exec: the web processes spawned later must not inherit the log.
    // Non-blocking: a FIFO nobody reads fails to open instead of hanging the
    // start, and a full one drops lines instead of stalling the program.
    UniqueFd fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd) {
        logf("--debug: could not open log file '{}': {}", shown_path(*path), std::strerror(errno));
        return;
    }
    {
        std::lock_guard lock(DEBUG_LOG.mutex);
        DEBUG_LOG.file = std::move(fd);
    }
    logf("debug logging enabled -> {}", shown_path(*path));
}

}  // namespace calmora
