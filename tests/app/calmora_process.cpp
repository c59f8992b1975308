/*
 * Runs the program as a child whose standard error goes to a file, and answers questions about its
 * log by rereading that file. Each query goes through standard_error(), whose text log() splits
 * into messages; the filtered list and the wait build on log(). Nothing is cached, so a later call
 * can see more lines.
 */
#include "app/calmora_process.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/unique_fd.h"
#include "support/log_capture.h"

namespace calmora::test {

namespace {

std::vector<std::string> command_line(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ChildProcess start(const std::filesystem::path& stderr_file, const std::string& program,
                   const std::vector<std::string>& args) {
    // O_TRUNC empties a file left by an earlier run, so old messages cannot satisfy logs(). The
    // descriptor closes on return, so ChildProcess must need it only while being constructed.
    UniqueFd file(open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) throw std::runtime_error("cannot create " + stderr_file.string());
    return ChildProcess(command_line(program, args), ChildIo{.stderr_fd = file.get()});
}

}  // namespace

// start() reads the member, not the moved-from parameter; this relies on stderr_file_ being
// declared before process_.
CalmoraProcess::CalmoraProcess(std::filesystem::path stderr_file, const std::vector<std::string>& args,
                               const std::string& program)
    : stderr_file_(std::move(stderr_file)), process_(start(stderr_file_, program, args)) {}

std::string CalmoraProcess::standard_error() const {
    std::ifstream in(stderr_file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> CalmoraProcess::log() const { return log_messages(standard_error()); }

std::vector<std::string> CalmoraProcess::log_without_watchers() const {
    auto lines = log();
    std::erase_if(lines,
                  [](const std::string& line) {
                      return line.starts_with("sleep: ") || line.starts_with("lock: ") || line.starts_with("hold: ") ||
                             line.starts_with("held: ") ||
                             line.starts_with("window process: ") || line.starts_with("windows: ") ||
                             line.starts_with("tray: ");
                  });
    return lines;
}

// The whole message must match, not a part of it; the file is read again at each poll.
bool CalmoraProcess::logs(std::string_view message, std::chrono::milliseconds timeout) const {
    return eventually([&] { const auto lines = log();
        return std::ranges::find(lines, message) != lines.end(); }, timeout);
}

}  // namespace calmora::test
