/*
 * Starts a headless sway with a configuration written into its home, and returns from construction
 * only when both sockets and the output are there. Afterwards message reaches it through the IPC
 * socket, which move_pointer uses too, while screenshot goes through the Wayland socket.
 */
#include "support/sway_session.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace calmora::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

// One headless output, and no XWayland: nothing here runs X clients.
constexpr const char* kConfig = "output HEADLESS-1 resolution 1280x800\nxwayland disable\n";

}  // namespace

SwaySession::SwaySession() : home_(unprivileged_when_root()) {
    const std::string config = (home_.path() / "sway.conf").string();
    std::ofstream(config) << kConfig;
    namespace fs = std::filesystem;
    // sway may run as another user than the one writing this file, so others need to read it.
    fs::permissions(config,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    auto argv = home_.command_prefix({"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    argv.insert(argv.end(), {"sway", "-c", config});
    const UniqueFd log = home_.open_log();
    process_.emplace(argv, ChildIo{.stdout_fd = log.get(), .stderr_fd = log.get()});

    // The IPC socket comes after the Wayland one, and the output after both.
    const auto wayland = wait_for_socket(home_.runtime_dir(), "wayland-", kStartTimeout);
    // Without a Wayland socket the second wait is skipped, so a failed start costs one time-out
    // here, not two.
    const auto ipc = wayland ? wait_for_socket(home_.runtime_dir(), "sway-ipc.", kStartTimeout) : std::nullopt;
    if (wayland && ipc) {
        wayland_display_ = *wayland;
        // Stored before the output is polled, because message passes this path to swaymsg.
        ipc_socket_ = *ipc;
    }
    const auto has_output = [&] {
        const auto outputs = message({"-t", "get_outputs"});
        return outputs && outputs->find("HEADLESS-1") != std::string::npos;
    };
    // Testing `ipc` first keeps swaymsg from being polled without a socket path. A failed swaymsg
    // call only counts as "not yet", and is tried again until the time-out.
    if (!ipc || !eventually(has_output, kStartTimeout, std::chrono::milliseconds(100))) {
        throw std::runtime_error("sway did not start:\n" + home_.log());
    }
}

std::optional<std::string> SwaySession::message(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"swaymsg", "-s", ipc_socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return output_of(argv);
}

bool SwaySession::screenshot(const std::string& file) const {
    return run_command({"env", "WAYLAND_DISPLAY=" + wayland_display_, "grim", file}) == 0;
}

bool SwaySession::move_pointer() {
    // The step starts at 1 and flips before use, so the first call moves by -1, the second by 1.
    pointer_step_ = -pointer_step_;
    // "--": a step of -1 is no option of swaymsg's.
    return message({"--", "seat", "-", "cursor", "move", std::to_string(pointer_step_), "0"}).has_value();
}

}  // namespace calmora::test
