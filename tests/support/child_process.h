#pragma once
// A test peer in its own process. It dies with the test process, and the
// owner ends it: SIGTERM, a short grace, then SIGKILL, so a hung peer never
// hangs the run.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace calmora::test {

// Descriptors handed to a child; -1 leaves the test's own in place.
struct ChildIo {
    int report_fd = -1;  // becomes the child's descriptor 3
    int stdout_fd = -1;
    int stderr_fd = -1;
};

class ChildProcess {
public:
    // Starts argv[0], looked up in PATH, with the current environment.
    explicit ChildProcess(const std::vector<std::string>& argv, ChildIo io = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    // The exit status, or nothing if the child was still running at the
    // deadline (it is then killed).
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Sends `signal` to a child that has not been waited for.
    void signal(int signal);

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a command to its end; its exit status, or nothing after a time-out.
std::optional<int> run_command(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What a command wrote to standard output, if it exited with status 0 in time.
std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What a command wrote to standard output and standard error, and how it
// ended: its exit status, or nothing after a time-out.
struct CommandRun {
    std::optional<int> status;
    std::string out;
    std::string err;
};
CommandRun run_captured(const std::vector<std::string>& argv,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Reads one line (without its line feed) from `fd`; throws std::runtime_error
// when none arrives within `timeout` or the writer closes first.
std::string read_line(int fd, std::chrono::milliseconds timeout);

// Waits until `done()` holds, checking every `interval`; false after
// `timeout`. For events whose moment the test cannot see, never for timing.
// A check that runs a command deserves a longer interval.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace calmora::test
