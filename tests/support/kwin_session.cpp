/*
 * Copies the KWin binary into the session's home, starts the copy there and keeps the path of its
 * Wayland socket once that appears.
 */
#include "support/kwin_session.h"

#include <filesystem>
#include <stdexcept>

namespace calmora::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr const char* kKwin = "/usr/bin/kwin_wayland";

}  // namespace

KwinSession::KwinSession() : home_(std::nullopt) {
    // Copied files carry no capabilities.
    const auto kwin = home_.path() / "kwin_wayland";
    std::filesystem::copy_file(kKwin, kwin);

    auto argv = home_.command_prefix();
    argv.insert(argv.end(), {kwin.string(), "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                             "--socket", "wayland-0"});
    const UniqueFd log = home_.open_log();
    // ChildIo takes bare descriptors, so `log` must stay open until the child has been started.
    process_.emplace(argv, ChildIo{.stdout_fd = log.get(), .stderr_fd = log.get()});
    const auto wayland = wait_for_socket(home_.runtime_dir(), "wayland-0", kStartTimeout);
    // The log is read before the throw destroys the members, process_ first and home_ last.
    if (!wayland) throw std::runtime_error("KWin did not start:\n" + home_.log());
    wayland_display_ = *wayland;
}

}  // namespace calmora::test
