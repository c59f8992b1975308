#pragma once
// The real calmora executable, started with the current environment and its
// standard error kept in a file, so a test sees the log as a user would.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace calmora::test {

class CalmoraProcess {
public:
    // `program`: the executable, by default the one the tests were built with.
    CalmoraProcess(std::filesystem::path stderr_file, const std::vector<std::string>& args = {},
                   const std::string& program = CALMORA_EXECUTABLE);

    // Everything written to standard error so far.
    std::string standard_error() const;
    // The messages logged so far, without their time and "[calmora]" prefix.
    std::vector<std::string> log() const;
    // The same without the watchers of the lock screen, sleep, a screen kept
    // awake and what holds the break window, whose lines come whenever their
    // buses answer, and without the window process's comings and goings and
    // the tray's panel, among the start-up's own.
    std::vector<std::string> log_without_watchers() const;
    // Waits for `message` to be logged; false after `timeout`.
    bool logs(std::string_view message, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    void signal(int signal) { process_.signal(signal); }
    pid_t pid() const { return process_.pid(); }
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return process_.wait(timeout);
    }

private:
    std::filesystem::path stderr_file_;
    ChildProcess process_;
};

}  // namespace calmora::test
