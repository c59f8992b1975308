#include "support/session_bus.h"

#include <fcntl.h>

#include "base/unique_fd.h"

namespace calmora::test {

SessionBus::SessionBus() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    // Services the bus starts (the accessibility bus that WebKit asks for)
    // inherit its standard streams; on the test's own they could outlive it
    // and keep the test runner waiting for the output to end.
    UniqueFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    process_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--print-address=3"},
                     ChildIo{.report_fd = write_end.get(), .stdout_fd = quiet.get(), .stderr_fd = quiet.get()});
    write_end.reset();
    address_ = read_line(read_end.get(), std::chrono::seconds(20));
}

}  // namespace calmora::test
