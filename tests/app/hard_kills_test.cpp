// A hundred hard kills (SIGKILL: a crash, a power cut of the process) at
// random moments: in start-up, at changes of phase, in a break; and one as
// overtime begins.
// Every time the phase log stays intact, every row written before the kill
// is still there, no two rows overlap, and the settings file is never left
// truncated or invalid.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "app/app_test.h"
#include "app/phase_rows.h"
#include "db/sqlite_handles.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr int kKills = 100;

std::string integrity(const std::filesystem::path& database) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqlitePtr db(raw);
    std::string answer;
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &answer, nullptr);
    return answer;
}

bool same_row(const PhaseRow& a, const PhaseRow& b) {
    return a.phase == b.phase && a.started == b.started && a.ended == b.ended && a.duration == b.duration;
}

class HardKills : public AppTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        // A one-minute session and a five-second threshold put changes of
        // phase within reach of short runs.
        std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 1, "idleSecs": 5})";
    }

    // Everything that must hold after a kill, given the rows before the run.
    void check_after_kill(const std::vector<PhaseRow>& before, int kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        if (!std::filesystem::exists(database())) return;  // killed before it was created
        ASSERT_EQ(integrity(database()), "ok");
        const auto rows = phase_rows(database());
        ASSERT_GE(rows.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(same_row(rows[i], before[i])) << "row " << i;
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GE(rows[i].started, rows[i - 1].ended) << "rows " << i - 1 << " and " << i << " overlap";
        }
        const auto settings = desktop_.data_dir() / "settings.json";
        if (std::filesystem::exists(settings)) {
            EXPECT_TRUE(nlohmann::json::parse(read_file(settings), nullptr, false).is_object())
                << read_file(settings);
        }
    }

    bool logged_change(CalmoraProcess& calmora) {
        return std::ranges::any_of(calmora.log(), [](const auto& line) { return line.starts_with("logged phase "); });
    }
};

TEST_F(HardKills, LeaveTheLogIntactAndNothingWrittenLost) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment_ms(0, 4000);
    int at_changes = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        const auto before = std::filesystem::exists(database()) ? phase_rows(database()) : std::vector<PhaseRow>{};
        auto& calmora = launch();
        if (kill % 10 == 0) {
            // Right as a change of phase is logged: input ends a break, or
            // five seconds without it start one.
            output_of({"xdotool", "mousemove_relative", "1", "1"});
            if (eventually([&] { return logged_change(calmora); }, 20s, 2ms)) ++at_changes;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
            if (moment_ms(random) % 2) output_of({"xdotool", "mousemove_relative", "1", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random) / 4));
        }
        calmora.signal(SIGKILL);
        calmora.wait(10s);
        check_after_kill(before, kill);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(at_changes, kKills / 10);
    std::cout << kKills << " kills survived with an intact log; " << phase_rows(database()).size()
              << " rows in all\n";
}

// A minute of input, then a kill as overtime begins.
TEST_F(HardKills, OneAsOvertimeBeginsLeavesTheLogIntact) {
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    const auto before = phase_rows(database());
    ASSERT_TRUE(eventually(
        [&] {
            output_of({"xdotool", "mousemove_relative", "1", "1"});
            return calmora.logs("overtime — opening break window", 0s);
        },
        120s, 1s));
    calmora.signal(SIGKILL);
    calmora.wait(10s);
    check_after_kill(before, 1);
}

}  // namespace
}  // namespace calmora::test
