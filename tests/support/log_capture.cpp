#include "support/log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

constexpr std::string_view kPrefix = "] [calmora] ";

// Points descriptor 2 at `target` until destroyed.
class StderrRedirect {
public:
    explicit StderrRedirect(int target) : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        if (!saved_ || dup2(target, STDERR_FILENO) < 0) throw std::runtime_error("cannot redirect stderr");
    }
    ~StderrRedirect() {
        std::fflush(stderr);
        dup2(saved_.get(), STDERR_FILENO);
    }

private:
    UniqueFd saved_;
};

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace

std::vector<std::string> capture_log(const std::function<void()>& body) {
    UniqueFd file(memfd_create("captured-stderr", MFD_CLOEXEC));
    if (!file) throw std::runtime_error("memfd_create failed");
    {
        StderrRedirect redirect(file.get());
        body();
    }
    return log_messages(read_all(file.get()));
}

std::vector<std::string> log_messages(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(kPrefix);
        if (line.starts_with('[') && at != std::string::npos) messages.push_back(line.substr(at + kPrefix.size()));
    }
    return messages;
}

}  // namespace calmora::test
