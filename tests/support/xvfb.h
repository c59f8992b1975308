#pragma once
// A private Xvfb server on a display number of its own choosing.

#include <string>

#include "support/child_process.h"

namespace calmora::test {

class Xvfb {
public:
    // `screen_saver` false starts the server without MIT-SCREEN-SAVER;
    // `screen` ("1920x1080") is its size, Xvfb's own when empty.
    explicit Xvfb(bool screen_saver = true, const std::string& screen = {});

    int number() const { return number_; }
    std::string display() const { return ":" + std::to_string(number_); }
    // Kills the server, as a crash would, and waits for it to end.
    void crash();

private:
    int number_ = -1;
    std::optional<ChildProcess> process_;
};

}  // namespace calmora::test
