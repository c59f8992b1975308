// A night asleep and a locked screen, in the real program: logind stands in
// on a private system bus, and a preloaded library makes the program see its
// computer sleep (its boot-time and wall clocks jump, the monotonic one does
// not). The rows, the main page and the windows show a break, never focus.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/page_test.h"
#include "app/phase_rows.h"
#include "support/dbus_mock.h"
#include "support/log_capture.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLogind = "/org/freedesktop/login1";
constexpr const char* kSession = "/org/freedesktop/login1/session/c1";
constexpr int64_t kNight = 8 * 60 * 60;

class Away : public PageTest {
protected:
    SessionBus system_;
    std::optional<DbusMock> logind_;
    std::filesystem::path jump_ = desktop_.home() / "sleep-jump";

    void SetUp() override {
        logind_.emplace(system_.address(), "logind", "org.freedesktop.login1");
        logind_->call(kLogind, "org.freedesktop.DBus.Mock.AddSession",
                      {"c1", "seat0", std::to_string(getuid()), "someone", "true"});
        jump(0);
        desktop_.env()
            .set("DBUS_SYSTEM_BUS_ADDRESS", system_.address())
            .set("XDG_SESSION_ID", "c1")
            .set("CALMORA_TEST_SLEEP_FILE", jump_.string());
        // Only the program sees its computer sleep, not the driver that starts it.
        program_ = (desktop_.home() / "calmora-that-sleeps").string();
        std::ofstream(program_) << "#!/bin/sh\n"
                                << "export LD_PRELOAD=" << CALMORA_SLEEP_JUMP << "\n"
                                << "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"\n"
                                << "exec " << CALMORA_EXECUTABLE << " \"$@\"\n";
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        store_settings(R"({ "idleSecs": 300, "autostartInitialized": true, "autostartMarkerSynced": true })");
        PageTest::SetUp();
    }

    void jump(int64_t secs) { std::ofstream(jump_) << secs << "\n"; }
    void sleep_says(bool going) {
        logind_->emit(kLogind, "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                      going ? "[<true>]" : "[<false>]");
    }
    void set_locked(bool locked) {
        logind_->call(kSession, "org.freedesktop.login1.Session.SetLockedHint", {locked ? "true" : "false"});
    }
    bool inhibited() {
        return logind_->call(kLogind, "org.freedesktop.login1.Manager.ListInhibitors").find("Calmora") !=
               std::string::npos;
    }
    std::vector<std::string> log() { return log_messages(read_file(driver_log())); }
    bool logged(std::string_view start) {
        return eventually(
            [&] { return std::ranges::any_of(log(), [&](const auto& line) { return line.starts_with(start); }); },
            kAppears, 50ms);
    }
    // A few ticks later: the idle time the page shows has moved on twice.
    void let_ticks_pass() {
        const auto idle_at = [&] { return core_state()["idleSecs"].get<uint64_t>(); };
        const auto first = idle_at();
        ASSERT_TRUE(eventually([&] { return idle_at() >= first + 2; }, kAppears, 100ms));
    }
};

TEST_F(Away, ANightAsleepIsABreakAndTheLockScreenKeepsIt) {
    ASSERT_TRUE(main_page_loaded());
    ASSERT_TRUE(logged("sleep: logind holds each sleep back until the phase in progress is written"));
    ASSERT_TRUE(move_pointer(20, 20));
    ASSERT_TRUE(becomes("phase", "Active"));
    std::this_thread::sleep_for(2s);  // a session with seconds in it

    // Before the sleep, the session is on disk and the sleep may go on.
    sleep_says(true);
    ASSERT_TRUE(logged("sleep: phase in progress 'active' ("));
    const auto before = phase_rows(database());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].phase, "active");
    EXPECT_TRUE(eventually([&] { return !inhibited(); }, kAppears, 100ms));

    jump(kNight);
    sleep_says(false);
    ASSERT_TRUE(logged("sleep: asleep 28800s — counted as a break; the active phase ended when the sleep began"));
    EXPECT_TRUE(eventually([&] { return inhibited(); }, kAppears, 100ms));  // held again for the next sleep
    EXPECT_TRUE(becomes("phase", "Break"));

    // Locked at wake-up: input on the lock screen is not a return.
    set_locked(true);
    ASSERT_TRUE(logged("lock: the screen is locked (logind)"));
    ASSERT_TRUE(move_pointer(60, 60));
    let_ticks_pass();
    EXPECT_EQ(text_of("phase"), "Break");
    EXPECT_FALSE(shown_window("Calmora — break"));  // none opened for a session that was active

    set_locked(false);
    ASSERT_TRUE(logged("lock: the screen is unlocked (logind)"));
    ASSERT_TRUE(move_pointer(20, 20));
    EXPECT_TRUE(becomes("phase", "Active"));

    // The page may show the new session before the writer has stored the
    // break: the tick waits for that row only briefly. Rows are stored in
    // order, so the break's comes after any the session left.
    std::vector<PhaseRow> rows;
    ASSERT_TRUE(eventually(
        [&] {
            rows = phase_rows(database());
            return !rows.empty() && rows.back().phase == "break";
        },
        kAppears, 100ms));
    ASSERT_EQ(rows.size(), 2u);  // the session's row was moved, not written twice
    EXPECT_EQ(rows[0].phase, "active");
    EXPECT_EQ(rows[0].started, before[0].started);
    EXPECT_GE(rows[0].ended, before[0].ended);
    EXPECT_LE(rows[0].ended, before[0].ended + 2);  // the sleep began a moment after the write
    EXPECT_EQ(rows[1].phase, "break");
    EXPECT_EQ(rows[1].started, rows[0].ended);
    EXPECT_GE(rows[1].duration, kNight);
    // Today's totals hold no night of focus, whichever day the night ended in.
    EXPECT_EQ(text_of("stat-active").find('h'), std::string::npos) << text_of("stat-active");
    const auto lines = log();
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& line) { return line.ends_with("opening break window"); }), 0);
}

}  // namespace
}  // namespace calmora::test
