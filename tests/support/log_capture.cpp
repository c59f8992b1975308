/*
 * Points standard error at a memory file while a LogCapture lives, and turns what lands there into
 * bare messages. Each query reads the file again from its start, so it can be repeated during the
 * capture. The redirection holds for the whole process, so nested captures must end in reverse
 * order.
 */
#include "support/log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

constexpr std::string_view kPrefix = "] [calmora] ";

// Reads without moving the offset that standard error writes at.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // The text read so far gives the next offset; the end of the file or an error ends the loop.
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

LogCapture::LogCapture() : file_(memfd_create("captured-stderr", MFD_CLOEXEC)), saved_stderr_(dup(STDERR_FILENO)) {
    // Text buffered earlier belongs to the old standard error, so it goes out before the switch.
    std::fflush(stderr);
    if (!file_ || !saved_stderr_ || dup2(file_.get(), STDERR_FILENO) < 0) {
        throw std::runtime_error("cannot capture stderr");
    }
}

LogCapture::~LogCapture() {
    std::fflush(stderr);
    dup2(saved_stderr_.get(), STDERR_FILENO);
}

std::vector<std::string> LogCapture::messages() const { return log_messages(read_all(file_.get())); }

bool LogCapture::has(std::string_view message) const {
    const auto all = messages();
    return std::ranges::find(all, message) != all.end();
}

std::vector<std::string> capture_log(const std::function<void()>& body) {
    const LogCapture capture;
    body();
    return capture.messages();
}

std::vector<std::string> log_messages(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(kPrefix);
        // In "[x] [calmora] ready" the prefix is found at 2 and is 12 long, so the message starts
        // at 14: "ready".
        if (line.starts_with('[') && at != std::string::npos) messages.push_back(line.substr(at + kPrefix.size()));
    }
    return messages;
}

}  // namespace calmora::test
