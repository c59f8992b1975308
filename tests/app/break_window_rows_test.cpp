// What the history keeps of the break window, in the real program: a
// one-minute session runs into overtime with a window process that cannot
// start, and with one that works. Only a window on screen counts as shown,
// and a window that cannot open is said once, not at every second.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "app/phase_rows.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOpening = "overtime — opening break window";
constexpr const char* kCannotStart = "window process: could not start (";

class BreakWindowRows : public AppTest {
protected:
    void one_minute_sessions() {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 1, "telemetryEnabled": false})";
    }
    // How many lines of the log start with `start`.
    size_t logged(std::string_view start) const {
        const auto log = calmora_->log();
        return static_cast<size_t>(
            std::ranges::count_if(log, [&](const auto& line) { return line.starts_with(start); }));
    }
    // Overtime goes on for a few seconds, the window asked for at each: true
    // if any of `lines` is said more than once meanwhile.
    bool said_again(std::initializer_list<const char*> lines) const {
        return eventually([&] { return std::ranges::any_of(lines, [&](const char* l) { return logged(l) > 1; }); }, 5s,
                          100ms);
    }
    // Ends the program, which stores what is left, and reads what its break window did.
    std::vector<std::string> events_at_exit() {
        calmora_->signal(SIGTERM);
        EXPECT_EQ(calmora_->wait(), 0);
        return break_window_events(database());
    }
};

struct NoWindowProcess {
    const char* name;
    bool unexecutable_beside;  // else none at all
    friend void PrintTo(const NoWindowProcess& c, std::ostream* out) { *out << c.name; }
};

class CannotOpen : public BreakWindowRows, public testing::WithParamInterface<NoWindowProcess> {};

TEST_P(CannotOpen, TheBreakWindowIsNeverShownAndTheFailureIsSaidOnce) {
    one_minute_sessions();
    const auto alone = desktop_.home() / "alone" / "calmora";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(CALMORA_EXECUTABLE, alone);
    if (GetParam().unexecutable_beside) std::ofstream(alone.parent_path() / "calmora-windows") << "not a program\n";
    auto& calmora = calmora_.emplace(desktop_.home() / "calmora-stderr.log", std::vector<std::string>{}, alone);
    ASSERT_TRUE(calmora.logs(kOpening, 120s));
    EXPECT_FALSE(said_again({kOpening, kCannotStart}));
    EXPECT_EQ(logged(kCannotStart), 1u);
    EXPECT_EQ(events_at_exit(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, CannotOpen,
                         testing::Values(NoWindowProcess{"Missing", false}, NoWindowProcess{"NotExecutable", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BreakWindowRows, ABreakWindowThatOpensIsShownOnce) {
    one_minute_sessions();
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs(kOpening, 120s));
    ASSERT_TRUE(wait_for_window("Calmora — break"));
    EXPECT_FALSE(said_again({kOpening}));
    EXPECT_EQ(events_at_exit(), std::vector<std::string>{"shown"});
}

}  // namespace
}  // namespace calmora::test
