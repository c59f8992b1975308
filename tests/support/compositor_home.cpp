/*
 * Prepares the folders a headless compositor runs in and builds the start of its command line. The
 * constructor creates the runtime dir and home and gives them to the compositor's user; the caller
 * then puts the program after command_prefix(), starts it with open_log()'s descriptor as its
 * output, and polls with wait_for_socket() until it listens.
 */
#include "support/compositor_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/child_process.h"

namespace calmora::test {

namespace {

namespace fs = std::filesystem;

// Exists on every Debian system.
constexpr const char* kUnprivilegedUser = "nobody";

void hand_to(const fs::path& path, std::optional<RunAs> run_as) {
    if (run_as && chown(path.c_str(), run_as->uid, run_as->gid) != 0) {
        throw std::runtime_error("cannot hand " + path.string() + " to the compositor's user");
    }
}

// The type check matters because a Wayland server keeps a lock file beside its socket: "wayland-"
// matches both wayland-0 and wayland-0.lock. A folder that cannot be opened counts as empty, so
// the caller can keep polling.
std::optional<std::string> find_socket(const fs::path& dir, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_socket(error) && entry.path().filename().string().starts_with(prefix)) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RunAs> unprivileged_when_root() {
    if (geteuid() != 0) return std::nullopt;
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (!user) throw std::runtime_error(std::string("no user ") + kUnprivilegedUser);
    // The ids are copied out because getpwnam's record may be overwritten by its next call.
    return RunAs{user->pw_uid, user->pw_gid};
}

CompositorHome::CompositorHome(std::optional<RunAs> run_as)
    : run_as_(run_as), runtime_dir_(dir_.file("runtime")), home_(dir_.file("home")) {
    // Another user must reach the folders inside ours, and read what the
    // test writes there (a config, a copy of a program).
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(runtime_dir_);
    fs::permissions(runtime_dir_, fs::perms::owner_all);  // as XDG_RUNTIME_DIR must be
    fs::create_directory(home_);
    hand_to(runtime_dir_, run_as_);
    hand_to(home_, run_as_);
}

// The test opens the log itself and passes on the descriptor, so the compositor's user needs no
// right to write in the outer folder.
UniqueFd CompositorHome::open_log() const {
    UniqueFd log(open(dir_.file("compositor.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!log) throw std::runtime_error("cannot create the compositor's log");
    return log;
}

// The -u options come before the assignments, so `variables` may set again a name removed here,
// such as DBUS_SESSION_BUS_ADDRESS. env and setpriv each replace themselves with the next program,
// so the pid that was started becomes the compositor's and signals reach it directly.
std::vector<std::string> CompositorHome::command_prefix(const std::vector<std::string>& variables) const {
    std::vector<std::string> argv = {"env"};
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"}) {
        argv.insert(argv.end(), {"-u", name});
    }
    argv.insert(argv.end(), {"XDG_RUNTIME_DIR=" + runtime_dir_, "HOME=" + home_});
    argv.insert(argv.end(), variables.begin(), variables.end());
    if (run_as_) {
        // Changing user clears the parent-death signal; keep it, so that
        // the compositor dies with a crashed test too.
        argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(run_as_->uid),
                                 "--regid=" + std::to_string(run_as_->gid), "--clear-groups", "--pdeathsig=keep"});
    }
    return argv;
}

std::optional<std::string> wait_for_socket(const std::string& dir, std::string_view prefix,
                                           std::chrono::milliseconds timeout) {
    std::optional<std::string> socket;
    // The last failed look leaves `socket` empty, which is the answer after a time-out.
    eventually([&] { return (socket = find_socket(dir, prefix)).has_value(); }, timeout, std::chrono::milliseconds(20));
    return socket;
}

}  // namespace calmora::test
