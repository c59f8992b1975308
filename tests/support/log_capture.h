#pragma once
// Captures what the program logs while a piece of code runs.

#include <functional>
#include <string>
#include <vector>

namespace calmora::test {

// Runs `body` with standard error sent to a memory file and returns the
// messages of the log lines written meanwhile, without their time and
// "[calmora]" prefix. Other output (libraries' own complaints) is left out.
std::vector<std::string> capture_log(const std::function<void()>& body);

// The messages of the log lines in `text`, without their time and
// "[calmora]" prefix; other lines are left out.
std::vector<std::string> log_messages(const std::string& text);

}  // namespace calmora::test
