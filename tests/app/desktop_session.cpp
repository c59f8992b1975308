/*
 * Builds a private desktop: folders in a fresh home, an environment pointing at the private
 * display and bus, then openbox. The constructor returns only once a window manager answers, so
 * tests can list and focus windows straight away. Members are destroyed in reverse order, so the
 * window manager goes before the environment, bus, display and home.
 */
#include "app/desktop_session.h"

#include <fcntl.h>

#include <stdexcept>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

// Variables that would make the program's environment lines depend on the
// machine running the tests.
constexpr const char* kHostSessionVariables[] = {
    "WAYLAND_DISPLAY", "GDK_BACKEND", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP",
    "DESKTOP_SESSION", "HYPRLAND_INSTANCE_SIGNATURE", "SWAYSOCK", "KDE_FULL_SESSION",
};

}  // namespace

DesktopSession::DesktopSession(const std::string& screen) : xvfb_(true, screen) {
    const auto& home = home_.path();
    for (const char* dir : {".config", ".local/share", ".cache"}) std::filesystem::create_directories(home / dir);
    for (const char* name : kHostSessionVariables) env_.unset(name);
    env_.set("DISPLAY", xvfb_.display())
        .set("DBUS_SESSION_BUS_ADDRESS", bus_.address())
        .set("HOME", home.string())
        .set("XDG_CONFIG_HOME", (home / ".config").string())
        .set("XDG_DATA_HOME", (home / ".local/share").string())
        .set("XDG_CACHE_HOME", (home / ".cache").string());

    UniqueFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    // Started after the environment is set, because openbox finds its display through DISPLAY.
    window_manager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                            ChildIo{.stdout_fd = quiet.get(), .stderr_fd = quiet.get()});
    // Starting the process does not mean it manages windows yet, so wmctrl is asked repeatedly,
    // for up to 20 seconds.
    const bool managed = eventually([] { return output_of({"wmctrl", "-m"}).has_value(); }, std::chrono::seconds(20),
                                    std::chrono::milliseconds(50));
    if (!managed) throw std::runtime_error("openbox did not start managing the display");
}

std::filesystem::path DesktopSession::data_dir() const { return home() / ".local/share/com.calmora.app"; }

}  // namespace calmora::test
