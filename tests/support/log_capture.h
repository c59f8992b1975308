#pragma once
// Captures what the program logs while a piece of code runs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace calmora::test {

// Captures what the program logs from construction to destruction; the
// messages so far can be read meanwhile, for a test that waits for a line.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of the log lines written so far, as capture_log answers them.
    std::vector<std::string> messages() const;
    bool has(std::string_view message) const;

private:
    UniqueFd file_;
    UniqueFd saved_stderr_;
};

// Runs `body` with standard error sent to a memory file and returns the
// messages of the log lines written meanwhile, without their time and
// "[calmora]" prefix. Other output (libraries' own complaints) is left out.
std::vector<std::string> capture_log(const std::function<void()>& body);

// The messages of the log lines in `text`, without their time and
// "[calmora]" prefix; other lines are left out.
std::vector<std::string> log_messages(const std::string& text);

}  // namespace calmora::test
