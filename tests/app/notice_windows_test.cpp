// The two notice windows: the break window when the person goes idle, and
// the unsupported-system window when no idle source works.

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

#include "app/app_test.h"
#include "app/phase_rows.h"

namespace calmora::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using NoticeWindows = AppTest;


// A notice: borderless, above other windows, of a size the user cannot change.
void expect_notice(const DesktopWindow& window, int width, int height) {
    EXPECT_EQ(window.width, width);
    EXPECT_EQ(window.height, height);
    EXPECT_THAT(window_property(window, "_NET_FRAME_EXTENTS"), HasSubstr("= 0, 0, 0, 0"));
    EXPECT_THAT(window_property(window, "_NET_WM_STATE"), HasSubstr("_NET_WM_STATE_ABOVE"));
    EXPECT_THAT(window_property(window, "_NET_WM_ALLOWED_ACTIONS"), Not(HasSubstr("_NET_WM_ACTION_RESIZE")));
}

// The messages from the first one equal to `first` to the first `last` after
// it, both included; empty if `first` is absent.
std::vector<std::string> log_span(const std::vector<std::string>& log, const std::string& first,
                                  const std::string& last) {
    const auto from = std::ranges::find(log, first);
    const auto to = std::ranges::find(from, log.end(), last);
    return {from, to == log.end() ? to : std::next(to)};
}

TEST_F(NoticeWindows, UnsupportedSystemWindowWhenNoIdleSourceWorks) {
    // A Wayland session whose compositor is gone, while GTK stays on X11.
    const auto socket = (desktop_.home() / "no-such-wayland-socket").string();
    desktop_.env().set("WAYLAND_DISPLAY", socket).set("GDK_BACKEND", "x11");
    const int64_t launched = wall_seconds();
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("unsupported-system window created"));

    // Up to the window's line only: the main page goes on logging as it
    // shows (its window, the update check), and those lines may come at any
    // moment after it.
    EXPECT_THAT(log_span(calmora.log_without_watchers(), "idle detection: probing sources in order…",
                         "unsupported-system window created"),
                ElementsAre("idle detection: probing sources in order…",
                            StartsWith("idle probe: Wayland ext-idle-notify — connect failed ("),
                            StartsWith("idle probe: Wayland org_kde_kwin_idle — connect failed ("),
                            "idle probe: GNOME Mutter (org.gnome.Mutter.IdleMonitor.GetIdletime) — unavailable, "
                            "skipping",
                            "idle probe: X11 sources (XSync IDLETIME, XScreenSaver) — Wayland session "
                            "(WAYLAND_DISPLAY set), skipping to avoid a stale XWayland counter",
                            "idle source: none — no working source, auto-break disabled",
                            "no working idle source — showing the unsupported-system notice and halting the timer",
                            "unsupported-system window created"));
    const auto window = wait_for_window("Calmora — unsupported system");
    ASSERT_TRUE(window);
    expect_notice(*window, 560, 500);

    // Without a timer the whole run is one active phase, written at exit. It
    // begins when start-up is done, which under a sanitizer can take seconds.
    const int64_t shown = wall_seconds();
    while (wall_seconds() < shown + 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t asked = wall_seconds();
    calmora.signal(SIGTERM);
    ASSERT_EQ(calmora.wait(), 0);
    const auto rows = phase_rows(database());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_GE(rows[0].started, launched);
    EXPECT_GE(rows[0].ended, asked);
}

TEST_F(NoticeWindows, UnsupportedNoticeQuitButtonEndsTheProgram) {
    desktop_.env()
        .set("WAYLAND_DISPLAY", (desktop_.home() / "no-such-wayland-socket").string())
        .set("GDK_BACKEND", "x11");
    auto& calmora = launch();
    const auto window = wait_for_window("Calmora — unsupported system");
    ASSERT_TRUE(window);
    // The window shows before its page has loaded, and keys typed before
    // that are lost: each try starts again from a click on the page's
    // corner, then tabs past the link and "Get support" to "OK, quit".
    const auto shown = [] { return shown_window("Calmora — unsupported system").has_value(); };
    for (int tries = 0; tries < 20 && shown(); ++tries) {
        run_command({"xdotool", "mousemove", std::to_string(window->x + 4), std::to_string(window->y + 4), "click",
                     "1"});
        type_keys(*window, {"Tab", "Tab", "Tab", "Return"});
        eventually([&] { return !shown(); }, std::chrono::seconds(1), kLookAgain);
    }
    const auto exit_code = calmora.wait();
    EXPECT_EQ(exit_code, 0);
}

TEST_F(NoticeWindows, BreakWindowOpensWhenIdleAndClosesOnReturn) {
    // The shortest idle threshold the main page passes on from its settings.
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << R"({ "idleSecs": 5 })";
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("break started — opening break window"));
    ASSERT_TRUE(calmora.logs("break window created"));
    const auto window = wait_for_window("Calmora — break");
    ASSERT_TRUE(window);
    expect_notice(*window, 840, 680);

    ASSERT_TRUE(move_pointer(10, 10));
    EXPECT_TRUE(wait_until_hidden("Calmora — break"));
    // The new session begins when the ticker sees the return, which can be a
    // tick or two after the move, and needs a second of its own to be written.
    ASSERT_TRUE(eventually([&] {
        return std::ranges::any_of(calmora.log(), [](const std::string& line) {
            return line.starts_with("logged phase 'break'"); });
    }, std::chrono::seconds(10)));
    const int64_t returned = wall_seconds();
    while (wall_seconds() < returned + 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    calmora.signal(SIGTERM);
    ASSERT_EQ(calmora.wait(), 0);

    const auto rows = phase_rows(database());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_EQ(rows[1].phase, "break");
    EXPECT_EQ(rows[2].phase, "active");
    EXPECT_EQ(rows[1].started, rows[0].ended);
    EXPECT_EQ(rows[2].started, rows[1].ended);
}

}  // namespace
}  // namespace calmora::test
