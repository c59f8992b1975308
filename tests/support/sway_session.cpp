#include "support/sway_session.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

namespace fs = std::filesystem;

constexpr auto kStartTimeout = std::chrono::seconds(20);
// sway 1.7 will not run as root; this user exists on every Debian system.
constexpr const char* kUnprivilegedUser = "nobody";

// One headless output, and no XWayland: nothing here runs X clients.
constexpr const char* kConfig = "output HEADLESS-1 resolution 1280x800\nxwayland disable\n";

bool running_as_root() { return geteuid() == 0; }

// The user sway runs as when the test runs as root.
const passwd& sway_user() {
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (!user) throw std::runtime_error(std::string("no user ") + kUnprivilegedUser);
    return *user;
}

// Hands `path` to the user sway runs as.
void give_to_sway_user(const fs::path& path) {
    if (!running_as_root()) return;
    const passwd& user = sway_user();
    if (chown(path.c_str(), user.pw_uid, user.pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path.string() + " to " + kUnprivilegedUser);
    }
}

// The socket in `dir` whose name starts with `prefix`, as an absolute path.
std::optional<std::string> find_socket(const fs::path& dir, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_socket(error) && entry.path().filename().string().starts_with(prefix)) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

std::vector<std::string> sway_command(const std::string& runtime_dir, const std::string& home,
                                      const std::string& config) {
    std::vector<std::string> argv = {"env"};
    // Not nested in the test's own session, if it has one.
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK"}) {
        argv.insert(argv.end(), {"-u", name});
    }
    argv.insert(argv.end(), {"XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + home, "WLR_BACKENDS=headless",
                             "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    if (running_as_root()) {
        const passwd& user = sway_user();
        // Changing user clears the parent-death signal; keep it, so that
        // sway dies with a crashed test too.
        argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(user.pw_uid),
                                 "--regid=" + std::to_string(user.pw_gid), "--clear-groups", "--pdeathsig=keep"});
    }
    argv.insert(argv.end(), {"sway", "-c", config});
    return argv;
}

}  // namespace

SwaySession::SwaySession() {
    const fs::path root = dir_.path();
    // The user sway runs as must reach its directories inside ours.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    runtime_dir_ = (root / "runtime").string();
    const fs::path home = root / "home";
    fs::create_directory(runtime_dir_);
    fs::permissions(runtime_dir_, fs::perms::owner_all);  // as XDG_RUNTIME_DIR must be
    fs::create_directory(home);
    give_to_sway_user(runtime_dir_);
    give_to_sway_user(home);
    const std::string config = (root / "sway.conf").string();
    std::ofstream(config) << kConfig;
    fs::permissions(config,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::group_read);

    UniqueFd log(open(dir_.file("sway.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    process_.emplace(sway_command(runtime_dir_, home.string(), config),
                     ChildIo{.stdout_fd = log.get(), .stderr_fd = log.get()});
    // The IPC socket comes after the Wayland one, and the output after both.
    std::optional<std::string> wayland, ipc;
    const bool up = eventually(
        [&] {
            wayland = find_socket(runtime_dir_, "wayland-");
            ipc = find_socket(runtime_dir_, "sway-ipc.");
            return wayland && ipc;
        },
        kStartTimeout, std::chrono::milliseconds(20));
    if (up) {
        wayland_display_ = *wayland;
        ipc_socket_ = *ipc;
    }
    const auto has_output = [&] {
        const auto outputs = message({"-t", "get_outputs"});
        return outputs && outputs->find("HEADLESS-1") != std::string::npos;
    };
    if (!up || !eventually(has_output, kStartTimeout, std::chrono::milliseconds(100))) {
        throw std::runtime_error("sway did not start:\n" + read_file(dir_.file("sway.log")));
    }
}

std::optional<std::string> SwaySession::message(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"swaymsg", "-s", ipc_socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return output_of(argv);
}

bool SwaySession::move_pointer() {
    pointer_step_ = -pointer_step_;
    // "--": a step of -1 is no option of swaymsg's.
    return message({"--", "seat", "-", "cursor", "move", std::to_string(pointer_step_), "0"}).has_value();
}

}  // namespace calmora::test
