// The start-up lines a user sees on standard error and in the --debug file.

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "app/app_test.h"
#include "base/app_info.h"
#include "support/log_capture.h"

namespace calmora::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using StartupLog = AppTest;

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(StartupLog, LinesComeInOrderAndTheDebugFileHoldsTheSame) {
    const auto debug_file = desktop_.home() / "debug.log";
    auto& calmora = launch({"--debug", debug_file.string()});
    const auto db_line = "logging phases to " + database().string();
    // This is the last of the ten lines compared below, so waiting for it lets the start-up get
    // that far before the log is read.
    ASSERT_TRUE(calmora.logs(db_line));

    const auto log = calmora.log_without_watchers();
    // Must stop the test here: with fewer lines, begin() + 10 would run past the end.
    ASSERT_GE(log.size(), 10u);
    // Compared in order and in full, except for the os-detail line, whose remainder depends on the
    // machine. The unset WAYLAND_DISPLAY is why the first probe is skipped, and the X11 source is
    // reached only after both earlier probes are.
    EXPECT_THAT(std::vector(log.begin(), log.begin() + 10),
                ElementsAre("debug logging enabled -> " + debug_file.string(),
                            "environment: calmora v" + std::string(kVersion) + " | os=linux arch=x86_64 | autostarted=false",
                            StartsWith("environment: os-detail="),
                            "environment: desktop=<unset> compositor=unknown session-type=<unset> "
                            "session-desktop=<unset> desktop-session=<unset>",
                            "environment: WAYLAND_DISPLAY=<unset> DISPLAY=" + desktop_.display() +
                                " GDK_BACKEND=<unset>",
                            "idle detection: probing sources in order…",
                            "idle probe: Wayland ext-idle-notify — not a Wayland session (no WAYLAND_DISPLAY), "
                            "skipping",
                            "idle probe: GNOME Mutter (org.gnome.Mutter.IdleMonitor.GetIdletime) — unavailable, "
                            "skipping",
                            "idle source: X11 XSync IDLETIME", db_line));

    calmora.signal(SIGTERM);
    // The process must have ended before the two logs are compared, or a line could be in one and
    // not yet in the other. This comparison covers the whole run, shutdown included, not just the
    // first ten lines.
    ASSERT_EQ(calmora.wait(), 0);
    EXPECT_EQ(log_messages(read_file(debug_file)), calmora.log());
}

// With no path after it the option is passed over: the log begins with the environment line, where
// a debug file would have put its own line first, and no line so far mentions debug.
TEST_F(StartupLog, DebugAsTheLastArgumentOpensNoFile) {
    auto& calmora = launch({"--debug"});
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    EXPECT_THAT(calmora.log().front(), StartsWith("environment: calmora v" + std::string(kVersion) + " |"));
    EXPECT_THAT(calmora.log(), Each(Not(HasSubstr("debug"))));
}

TEST_F(StartupLog, OnlyTheFirstDebugOptionCounts) {
    const auto first = desktop_.home() / "first.log", second = desktop_.home() / "second.log";
    auto& calmora = launch({"--debug", first.string(), "--debug", second.string()});
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    EXPECT_EQ(calmora.log().front(), "debug logging enabled -> " + first.string());
    // The first file is in real use, not merely announced: a line logged after the opening one has
    // reached it.
    EXPECT_THAT(read_file(first), HasSubstr("idle detection: probing sources in order…"));
    // The second path is not even created, so the repeated option has no effect on disk.
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
}  // namespace calmora::test
