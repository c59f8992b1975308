#pragma once
// A private GNOME Shell (Debian's 43) running headless on Wayland, with
// XWayland, on the session bus the test's environment names: the desktop
// most people use, for what only a real Mutter shows (where a window
// opens, what stays above). It needs a system bus for logind, which a bus
// of its own with python3-dbusmock's logind template stands in for.

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"
#include "support/child_process.h"
#include "support/compositor_home.h"
#include "support/dbus_mock.h"
#include "support/scoped_env.h"
#include "support/screen_picture.h"
#include "support/session_bus.h"

namespace calmora::test {

class GnomeShellSession {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;
    static constexpr int kTopBar = 32;   // the work area starts below it
    static constexpr int kBannerY = 70;  // a notification's banner, in the middle of the top

    // Throws std::runtime_error, with the Shell's log, when it has not
    // started within a generous time-out. `variables` ("NAME=value") go
    // into the Shell's environment.
    explicit GnomeShellSession(const std::vector<std::string>& variables = {});

    const std::string& wayland_display() const { return wayland_display_; }  // absolute socket path
    const std::string& x_display() const { return x_display_; }              // XWayland's ":N"
    const std::string& x_authority() const { return x_authority_; }
    std::string log() const { return home_.log(); }
    // Names this desktop in `env`, for the programs a test starts on it;
    // their XDG_RUNTIME_DIR is `runtime_dir`.
    void name_in(ScopedEnv& env, const std::string& runtime_dir) const;

    // Saves the screen as PNG through the Shell's own screenshot service.
    bool screenshot(const std::filesystem::path& file) const;
    // The Shell opens its overview once started, and its banners of the
    // start stay while nobody is active: this waits for the overview,
    // hides it and moves the pointer until the banners have gone.
    bool reach_desktop();
    // Whether a banner covers the top of the empty desktop.
    bool banner_shown() const;
    // Presses and releases a key (an X keysym), clicks the left button at a
    // point of the screen or moves the pointer there, through Mutter's
    // remote desktop: input, as a person's.
    bool press_key(unsigned keysym);
    bool click(int x, int y);
    bool point_at(int x, int y);
    // Moves the pointer by a pixel and back: the person is active.
    bool nudge_pointer();

private:
    std::optional<ScreenPicture> picture() const;
    std::optional<bool> overview_active() const;
    bool remote_desktop_started();
    bool notify_input(const char* method, GVariant* args) const;
    struct VariantUnref {
        void operator()(GVariant* value) const { g_variant_unref(value); }
    };
    using Reply = std::unique_ptr<GVariant, VariantUnref>;
    // The reply, or none when the call failed.
    Reply call(const char* name, const char* path, const char* iface, const char* method, GVariant* args) const;

    CompositorHome home_;  // declared first: removed after the Shell has ended
    SessionBus system_bus_;
    std::optional<DbusMock> logind_;
    std::optional<ChildProcess> shell_;
    GObjectPtr<GDBusConnection> bus_;
    std::string remote_desktop_;  // the remote desktop session's object path, once started
    std::string wayland_display_;
    std::string x_display_;
    std::string x_authority_;
};

}  // namespace calmora::test
