/*
 * Checks the text of log lines, the filling of placeholders, the search for the --debug argument
 * and the file it opens. The file tests go through the shared DEBUG_LOG: open_debug_log sets its
 * file, emit_log adds lines to it, and the fixture closes it after each test so that the next one
 * starts without a file.
 */
#include "base/log.h"
#include "base/outside_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace calmora {
namespace {

using test::read_file;

// The time zone is set for the whole process, so the result doesn't depend on the machine, and is
// unset again at the end. Berlin is one hour ahead of UTC on this date, before summer time starts.
TEST(LogLine, LocalTimeWithZeroPaddedMilliseconds) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    using namespace std::chrono;
    // 2025-03-07 13:05:09.007 UTC is 14:05:09.007 in Berlin.
    const auto when = sys_days{2025y / March / 7} + 13h + 5min + 9s + 7ms;
    EXPECT_EQ(format_log_line(when, "break window created"),
              "[2025-03-07 14:05:09.007] [calmora] break window created");
    // 7 ms and 993 ms make a full second, so 09.007 becomes 10.000. The line feed in the message
    // is kept as it is.
    EXPECT_EQ(format_log_line(when + 993ms, "a\nb"), "[2025-03-07 14:05:10.000] [calmora] a\nb");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(LogFormat, SplicesValuesInOrder) {
    EXPECT_EQ(log_format("logged phase '{}' ({}s)", "active", 42), "logged phase 'active' (42s)");
    // A placeholder without a value stays in the text.
    EXPECT_EQ(log_format("no values {}"), "no values {}");
}

TEST(DebugLogPath, FirstDebugArgumentWins) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        std::optional<std::string> path;
    } cases[] = {
        {{"calmora"}, std::nullopt},
        {{"calmora", "--debug"}, std::nullopt},
        {{"calmora", "--debug", "a", "--debug", "b"}, "a"},
        {{"calmora", "x", "--debug", "--debug"}, "--debug"},
        {{"calmora", "--DEBUG", "a"}, std::nullopt},
        {{"--debug", "a"}, "a"},
    };
    // The argument after the first --debug is taken whatever it looks like, even another --debug.
    // With nothing after it there is no path, and the first argument is searched like the others.
    for (const auto& c : cases) {
        EXPECT_EQ(find_debug_log_path(c.args), c.path) << testing::PrintToString(c.args);
    }
}

class DebugFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    void TearDown() override {
        std::lock_guard lock(DEBUG_LOG.mutex);
        DEBUG_LOG.file.reset();
    }
};

TEST_F(DebugFileTest, AppendsToAnExistingFileAndClosesOnExec) {
    const auto path = dir.file("debug.log");
    // The temporary stream is closed at the end of this statement, so the earlier text is on disk
    // before the log opens the file.
    std::ofstream(path) << "earlier run\n";
    const std::vector<std::string> args{"calmora", "--debug", path};
    open_debug_log(args);
    emit_log("second line");
    const auto text = read_file(path);
    // rfind from position 0 matches only at the start, so the old text must still come first, with
    // the new line directly after it.
    EXPECT_EQ(text.rfind("earlier run\n[", 0), 0u) << text;
    EXPECT_NE(text.find("] [calmora] debug logging enabled -> " + path + "\n["), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("] [calmora] second line\n")) << text;

    std::lock_guard lock(DEBUG_LOG.mutex);
    EXPECT_TRUE(::fcntl(DEBUG_LOG.file.get(), F_GETFD) & FD_CLOEXEC);
}

// Either way the program runs on without a file, and never waits.
TEST_F(DebugFileTest, UnopenablePathIsReportedAndSkipped) {
    // Opening a FIFO for writing normally waits for a reader. A non-blocking open fails at once
    // instead, with the "No such device or address" expected below.
    const auto fifo = dir.file("nobody-reads");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {dir.file("missing/debug.log"), "No such file or directory"},
        {fifo, "No such device or address"},
        // A line feed in the path must not start a line of its own.
        {dir.file("missing\n[2026-12-16 04:00:00.000] [calmora] forged/debug.log"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::string> args{"calmora", "--debug", c.path};
        testing::internal::CaptureStderr();
        open_debug_log(args);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("] [calmora] --debug: could not open log file '" + shown_path(c.path) + "': " + c.error +
                           "\n"),
                  std::string::npos)
            << err;
        // The path with a line feed would make this two if it were printed raw.
        EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
        // The lock ends with each pass, before open_debug_log runs again.
        std::lock_guard lock(DEBUG_LOG.mutex);
        EXPECT_FALSE(DEBUG_LOG.file);
    }
}

}  // namespace
}  // namespace calmora
