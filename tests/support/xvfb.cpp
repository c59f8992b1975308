/*
 * Starts the server with a pipe for its -displayfd option and reads the number it reports, so the
 * constructor returns once the display is known.
 */
#include "support/xvfb.h"

#include <fcntl.h>

#include <csignal>

#include "base/unique_fd.h"

namespace calmora::test {

Xvfb::Xvfb(bool screen_saver, const std::string& screen) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
    if (!screen_saver) argv.insert(argv.end(), {"-extension", "MIT-SCREEN-SAVER"});
    if (!screen.empty()) argv.insert(argv.end(), {"-screen", "0", screen + "x24"});
    process_.emplace(argv, ChildIo{.report_fd = write_end.get()});
    // With this copy closed, a server that dies early ends the pipe, and the read needn't wait out
    // its time.
    write_end.reset();
    number_ = std::stoi(read_line(read_end.get(), std::chrono::seconds(20)));
}

void Xvfb::crash() {
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds(10));
}

}  // namespace calmora::test
