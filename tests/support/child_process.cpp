/*
 * Starts commands with fork and exec, waits for them against a deadline and collects what they
 * print. pid_ holds the child until wait() has reaped it and is -1 from then on, which turns later
 * calls into no-ops. run_captured() lends the child two memory files as its output streams and
 * reads them back once wait() returns; output_of() narrows that result to the text of a successful
 * run.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

constexpr int kReportFd = 3;
constexpr auto kGrace = std::chrono::seconds(5);

// A negative `from` keeps the inherited stream. The copy dup2 makes lacks close-on-exec, so it
// outlives execvp.
bool redirect(int from, int to) { return from < 0 || from == to || dup2(from, to) == to; }

// Runs in the forked child, so a failure must end in _exit() and not return into the test's code.
// The getppid() check catches a parent that died before prctl() took effect, for which no signal
// would come.
[[noreturn]] void exec_child(std::vector<char*>& args, const ChildIo& io, pid_t parent) {
    // Die with the test, even if it crashes.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // The standard streams first: the report descriptor may then take 3 over.
    if (!redirect(io.stdout_fd, STDOUT_FILENO) || !redirect(io.stderr_fd, STDERR_FILENO)) _exit(127);
    const int report_fd = io.report_fd;
    // dup2 of 3 onto itself would change nothing and leave close-on-exec set, so the flag is
    // cleared directly.
    if (report_fd == kReportFd) {
        if (fcntl(kReportFd, F_SETFD, 0) != 0) _exit(127);
    } else if (report_fd >= 0 && dup2(report_fd, kReportFd) < 0) {
        _exit(127);
    }
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildIo io) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) exec_child(args, io, parent);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess::~ChildProcess() {
    if (pid_ < 0) return;
    // wait() follows with SIGKILL when the grace runs out, and reaps the child.
    kill(pid_, SIGTERM);
    wait(kGrace);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // waitpid answers 0 while the child runs; an interrupted call is simply tried again.
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once reaped, the pid may be reused, and a later signal() would hit a stranger.
    pid_ = -1;
    // A child ended by a signal has no exit status and gives nothing, as a time-out does.
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
}

void ChildProcess::signal(int signal) {
    if (pid_ >= 0) kill(pid_, signal);
}

std::optional<int> run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    return ChildProcess(argv).wait(timeout);
}

namespace {

std::string memfd_text(const UniqueFd& fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    off_t offset = 0;
    // The child's writes moved the file offset it shares with this descriptor, so the text is read
    // by explicit offsets from 0.
    while ((n = pread(fd.get(), buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return text;
}

UniqueFd memfd(const char* name) {
    UniqueFd fd(memfd_create(name, MFD_CLOEXEC));
    if (!fd) throw std::runtime_error("memfd_create failed");
    return fd;
}

}  // namespace

std::optional<std::string> output_of(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    const auto run = run_captured(argv, timeout);
    // An empty status also differs from 0, so a time-out gives nothing here.
    if (run.status != 0) return std::nullopt;
    return run.out;
}

CommandRun run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    // Unlike a pipe, a memory file does not fill up and block a child while nobody reads.
    const UniqueFd out = memfd("child-stdout"), err = memfd("child-stderr");
    const auto status = ChildProcess(argv, {.stdout_fd = out.get(), .stderr_fd = err.get()}).wait(timeout);
    return {status, memfd_text(out), memfd_text(err)};
}

std::string read_line(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("no line from the peer in time");
        }
        char c = 0;
        // One byte at a time, so that what follows the line feed stays in `fd` for the next call.
        if (read(fd, &c, 1) != 1) throw std::runtime_error("the peer closed before a full line");
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace calmora::test
