#pragma once
// What the headless compositors the tests start have in common: a
// temporary folder with the compositor's own XDG_RUNTIME_DIR and home,
// handed to the user it runs as, a log, the command that starts it outside
// any session of the test's, and the wait for its sockets.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace calmora::test {

// Whom a compositor runs as: the test's own user, or another one.
struct RunAs {
    uid_t uid;
    gid_t gid;
};

// `nobody`, for a compositor that refuses to run as root when the test
// does; nothing otherwise.
std::optional<RunAs> unprivileged_when_root();

class CompositorHome {
public:
    explicit CompositorHome(std::optional<RunAs> run_as);

    const std::filesystem::path& path() const { return dir_.path(); }
    const std::string& runtime_dir() const { return runtime_dir_; }
    // The file for the compositor's output, and what it holds.
    UniqueFd open_log() const;
    std::string log() const { return read_file(dir_.file("compositor.log")); }

    // `env` with the compositor's runtime dir, home and `variables`
    // ("NAME=value"), and with those of the test's own session, if any,
    // removed; then, for another user, `setpriv` to that user. The
    // compositor's argv follows.
    std::vector<std::string> command_prefix(const std::vector<std::string>& variables = {}) const;

private:
    TempDir dir_;
    std::optional<RunAs> run_as_;
    std::string runtime_dir_;
    std::string home_;
};

// The socket in `dir` whose name starts with `prefix`, as an absolute path,
// once it is there; nothing after `timeout`.
std::optional<std::string> wait_for_socket(const std::string& dir, std::string_view prefix,
                                           std::chrono::milliseconds timeout);

}  // namespace calmora::test
