/*
 * Runs a headless GNOME Shell on the test's session bus and drives it over D-Bus: screenshots,
 * input through Mutter's remote desktop, and the overview's state. The constructor returns only
 * when the Wayland socket, the X display with its authority file and the screenshot service are
 * all there. Requests go through call() on one connection, bus_, which also holds the name the
 * Shell wants for screenshots. Input needs remote_desktop_started() first, which opens a session
 * once and keeps its path. reach_desktop() combines these to bring the Shell to a bare desktop.
 */
#include "support/gnome_shell_session.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "support/screen_picture.h"

namespace calmora::test {

namespace {

// Generous: a Shell started beside a full test run draws slowly.
constexpr auto kShellStarts = std::chrono::seconds(60);
// The limit for one D-Bus call, in milliseconds as GDBus takes it.
constexpr int kShellAnswersMs = 10000;
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
// Compared letter for letter with the Shell's log; the space at the end makes the text after it
// begin at the display's colon.
constexpr const char* kMutterXDisplayLine = "Using public X11 display ";

// Accepts an entry of any type, since the X authority is a plain file and no socket.
std::optional<std::string> find_in_runtime_dir(const std::string& dir, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().filename().string().starts_with(prefix)) return entry.path().string();
    }
    return std::nullopt;
}

// ":N" from Mutter's line "Using public X11 display :N, (using :M for managed services)".
std::optional<std::string> x_display_in(const std::string& log) {
    const auto at = log.find(kMutterXDisplayLine);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + std::string_view(kMutterXDisplayLine).size();
    // The log is read while the Shell still writes it. Without the comma the number may be cut
    // short, ":1" out of ":12,", so an unfinished line counts as not there yet.
    const auto end = log.find(',', from);
    if (end == std::string::npos) return std::nullopt;
    return log.substr(from, end - from);
}

}  // namespace

GnomeShellSession::GnomeShellSession(const std::vector<std::string>& variables) : home_(std::nullopt) {
    // The mock's constructor waits for its name, so logind is on the private system bus before the
    // Shell starts and looks for it.
    logind_.emplace(system_bus_.address(), "logind", "org.freedesktop.login1");
    const char* session_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session_bus) throw std::runtime_error("GNOME Shell needs the test's session bus");
    // command_prefix() removes the session bus address, so it is put back here. The memory backend
    // keeps the Shell's settings out of the user's stored ones. Later assignments win in env, so
    // the caller's `variables` can override these.
    std::vector<std::string> environment = {std::string("DBUS_SESSION_BUS_ADDRESS=") + session_bus,
                                            "DBUS_SYSTEM_BUS_ADDRESS=" + system_bus_.address(),
                                            "GSETTINGS_BACKEND=memory"};
    environment.insert(environment.end(), variables.begin(), variables.end());
    auto argv = home_.command_prefix(environment);
    argv.insert(argv.end(), {"gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                             std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    const UniqueFd log = home_.open_log();
    // Both streams share one descriptor and so one offset: their lines follow each other in the
    // log instead of overwriting.
    shell_.emplace(argv, ChildIo{.stdout_fd = log.get(), .stderr_fd = log.get()});

    g_autoptr(GError) error = nullptr;
    // A connection of its own, not GLib's shared one. The message bus flag makes it say hello to
    // the bus, without which it could not own a name or call others. On failure bus_ is null, and
    // the steps below fall through to the throw that shows the log.
    bus_.reset(g_dbus_connection_new_for_address_sync(session_bus,
                                                      static_cast<GDBusConnectionFlags>(
                                                          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                      nullptr, nullptr, &error));
    // The Shell takes screenshots only for the desktop's own screenshot tool.
    const bool named = bus_ && call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.gnome.Screenshot", 4u));
    const auto wayland = named ? wait_for_socket(home_.runtime_dir(), "wayland-", kShellStarts) : std::nullopt;
    const bool started = wayland && eventually(
                                        [&] {
                                            const auto x = x_display_in(home_.log());
                                            const auto auth =
                                                find_in_runtime_dir(home_.runtime_dir(), ".mutter-Xwaylandauth.");
                                            // Xwayland's two traces come first because they are
                                            // cheap to look for; name_appears() starts processes
                                            // and may itself wait up to 20 s.
                                            if (!x || !auth) return false;
                                            x_display_ = *x;
                                            x_authority_ = *auth;
                                            return name_appears(session_bus, "org.gnome.Shell.Screenshot");
                                        },
                                        kShellStarts, std::chrono::milliseconds(100));
    if (!started) throw std::runtime_error("GNOME Shell did not start:\n" + home_.log());
    wayland_display_ = *wayland;
}

// `runtime_dir` is the client's own and not the Shell's. That works because wayland_display_ is
// the socket's absolute path, which libwayland opens without looking in XDG_RUNTIME_DIR.
void GnomeShellSession::name_in(ScopedEnv& env, const std::string& runtime_dir) const {
    env.set("WAYLAND_DISPLAY", wayland_display_)
        .set("DISPLAY", x_display_)
        .set("XAUTHORITY", x_authority_)
        .set("XDG_RUNTIME_DIR", runtime_dir);
}

// A failed call or a time-out gives a null Reply, and the error's text is dropped. `args` may be
// null for a method without arguments; a floating variant from g_variant_new is consumed by the
// call.
GnomeShellSession::Reply GnomeShellSession::call(const char* name, const char* path, const char* iface,
                                                 const char* method, GVariant* args) const {
    return Reply(g_dbus_connection_call_sync(bus_.get(), name, path, iface, method, args, nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, kShellAnswersMs, nullptr, nullptr));
}

bool GnomeShellSession::screenshot(const std::filesystem::path& file) const {
    const auto reply = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                            "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, file.c_str()));
    gboolean taken = FALSE;
    const gchar* saved = nullptr;
    // `&s` borrows the string from the reply, so it needs no freeing. Without a reply `taken`
    // stays FALSE, so a failed call and a refusal by the Shell look the same.
    if (reply) g_variant_get(reply.get(), "(b&s)", &taken, &saved);
    return taken;
}

bool GnomeShellSession::remote_desktop_started() {
    if (!remote_desktop_.empty()) return true;
    const auto reply =
        call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", nullptr);
    if (!reply) return false;
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    if (!call(kRemoteDesktop, path, kRemoteDesktopSession, "Start", nullptr)) return false;
    // Kept only once Start has succeeded, so after a failure the next input begins with a new
    // session. `path` points into `reply`, which must live until here.
    remote_desktop_ = path;
    return true;
}

// Needs a started session, as the path is empty before. True means that Mutter accepted the event,
// not that a window has handled it.
bool GnomeShellSession::notify_input(const char* method, GVariant* args) const {
    return call(kRemoteDesktop, remote_desktop_.c_str(), kRemoteDesktopSession, method, args) != nullptr;
}

bool GnomeShellSession::press_key(unsigned keysym) {
    if (!remote_desktop_started()) return false;
    // The release is sent only after the press was accepted.
    return notify_input("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE)) &&
           notify_input("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE));
}

bool GnomeShellSession::point_at(int x, int y) {
    // Motion is relative only: into the top left corner first, where the
    // screen's edge stops the pointer, then to the point.
    if (!remote_desktop_started()) return false;
    // Four screens' worth of motion reaches the corner from any point on the screen. For
    // point_at(100, 50) the pointer stops at (0, 0) and then moves by 100 and 50.
    return notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", -4.0 * kWidth, -4.0 * kHeight)) &&
           notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", double(x), double(y)));
}

bool GnomeShellSession::click(int x, int y) {
    constexpr unsigned kLeftButton = 0x110;  // BTN_LEFT
    // point_at() comes first, and also starts the session that the button events need.
    return point_at(x, y) && notify_input("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE)) &&
           notify_input("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

bool GnomeShellSession::nudge_pointer() {
    if (!remote_desktop_started()) return false;
    // One unit right and one back: motion for the Shell to notice, with no lasting change of
    // place.
    return notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", 1.0, 0.0)) &&
           notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", -1.0, 0.0));
}

std::optional<ScreenPicture> GnomeShellSession::picture() const {
    const auto shot = (home_.path() / "screen.png").string();
    // Each shot goes to the same file, so a picture must be loaded before the next one is taken.
    return screenshot(shot) ? ScreenPicture::load(shot) : std::nullopt;
}

bool GnomeShellSession::banner_shown() const {
    const auto screen = picture();
    // Compares a point at the banner's height with the middle of the screen, so it relies on both
    // having the same colour, within 4, when nothing covers them. No picture counts as no banner.
    return screen && !near(screen->at(kWidth / 2, kBannerY), screen->at(kWidth / 2, kHeight / 2), 4);
}

std::optional<bool> GnomeShellSession::overview_active() const {
    const auto reply = call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"));
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    // "v" hands out a new reference to the inner value, which `held` takes over.
    const Reply held(value);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(value);
}

bool GnomeShellSession::reach_desktop() {
    constexpr auto kLook = std::chrono::milliseconds(200);
    // The Shell shows its overview once it has started: it is ready then.
    const auto hide_overview = [&] {
        // Sent anew at each look and then read back, since a reply to Set alone does not show that
        // the overview is gone. An unanswered read is an empty optional, which does not equal
        // false, so it cannot pass for hidden.
        return call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE))) &&
               overview_active() == false;
    };
    // The order matters: hiding the overview before it has appeared would prove nothing, and
    // banners are judged on the bare desktop.
    const struct {
        const char* step;
        std::function<bool()> done;
    } steps[] = {
        {"the Shell never showed its overview", [&] { return overview_active() == true; }},
        {"the overview did not hide", hide_overview},
        {"the Shell's banners of its start stayed", [&] { return nudge_pointer() && !banner_shown(); }},
    };
    for (const auto& [step, done] : steps) {
        // Each step has its own 60 s, so the three together may take about three minutes.
        if (!eventually(done, kShellStarts, kLook)) {
            const auto log = home_.log();
            // Prints at most the last 4000 characters: a log of 10000 starts at 6000, a shorter
            // one at 0.
            std::fprintf(stderr, "GNOME Shell: %s; the end of its log:\n%s\n", step,
                         log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace calmora::test
