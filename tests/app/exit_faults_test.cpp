// Ending the program while something it depends on misbehaves: an idle
// service that takes calls and never answers, a phase log another process
// holds locked. A desktop kills a program a few seconds after asking it to
// end, so the phase in progress must be written at once, and only once.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <thread>

#include "app/app_test.h"
#include "app/phase_rows.h"
#include "db/sqlite_handles.h"
#include "idle/fake_mutter.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

struct Case {
    const char* name;
    int signal;
    bool idle_service_hangs;
    bool database_locked;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// What a desktop allows between asking a program to end and killing it.
constexpr auto kGrace = std::chrono::seconds(5);

class ExitFaults : public AppTest, public testing::WithParamInterface<Case> {
protected:
    std::optional<FakeMutter> mutter_;

    // Another process's write lock, taken as `sqlite3` in a terminal would.
    SqlitePtr lock_database() {
        sqlite3* raw = nullptr;
        sqlite3_open(database().c_str(), &raw);
        SqlitePtr conn(raw);
        EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return conn;
    }
};

TEST_P(ExitFaults, ThePhaseInProgressIsWrittenOnceAndAtOnce) {
    const auto& c = GetParam();
    // The idle source is the session's IdleMonitor, as on GNOME.
    mutter_.emplace(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("idle source: org.gnome.Mutter.IdleMonitor"));
    ASSERT_TRUE(main_page_ready());
    const auto ready = std::time(nullptr);
    while (std::time(nullptr) < ready + 2) std::this_thread::sleep_for(100ms);

    if (c.idle_service_hangs) mutter_->stop_answering();
    SqlitePtr lock;
    if (c.database_locked) lock = lock_database();
    std::this_thread::sleep_for(1500ms);  // a tick or so meets the trouble first

    const auto asked = std::chrono::steady_clock::now();
    calmora.signal(c.signal);
    if (lock) {
        // The lock goes soon after, while the program is ending.
        std::this_thread::sleep_for(200ms);
        sqlite3_exec(lock.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    const auto status = calmora.wait(kGrace);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::cout << c.name << ": from the signal to the exit " << took.count() << " ms\n";
    ASSERT_EQ(status, 0) << "not ended within " << kGrace.count() << " s";

    const auto rows = phase_rows(database());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phase, "active");
    const auto flushed = "flushed final phase 'active' (" + std::to_string(rows[0].duration) + "s) on exit";
    EXPECT_EQ(std::ranges::count(calmora.log(), flushed), 1) << calmora.standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    Troubles, ExitFaults,
    testing::Values(Case{"SigtermWhileTheIdleServiceHangs", SIGTERM, true, false},
                    Case{"SighupWhileTheDatabaseIsLocked", SIGHUP, false, true},
                    Case{"SigintWhileBothAreWrong", SIGINT, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
