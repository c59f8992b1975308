// The wall clock set back an hour, then forward a day, while the program
// runs: the program keeps going and logs each phase as the clock read when
// it began and ended, however odd the durations look; a pause lasts as long
// as it was chosen for. Only this program's clock moves (libfaketime),
// never the machine's.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_test.h"
#include "app/phase_rows.h"
#include "base/clock.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class ClockChange : public AppTest {
protected:
    std::filesystem::path offset_ = desktop_.home() / "clock-offset";

    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        store_settings(R"({"idleSecs": 5})");
        set_offset("+0");
        desktop_.env()
            .set("LD_PRELOAD", kFakeTime)
            .set("FAKETIME_TIMESTAMP_FILE", offset_.string())
            .set("FAKETIME_CACHE_DURATION", "1")
            // Timers and waits run on the steady clock, which a person cannot set.
            .set("FAKETIME_DONT_FAKE_MONOTONIC", "1")
            // A sanitizer's runtime must otherwise come first of all libraries.
            .set("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    }
    void set_offset(const char* offset) { std::ofstream(offset_) << offset << "\n"; }
    void store_settings(const std::string& json) { std::ofstream(desktop_.data_dir() / "settings.json") << json; }
    nlohmann::json settings() const { return nlohmann::json::parse(read_file(desktop_.data_dir() / "settings.json")); }

    // Waits for one more change of phase: input ends a break, or five
    // seconds without it start one.
    void change_phase(CalmoraProcess& calmora) {
        const auto changes = [&] {
            return std::ranges::count_if(calmora.log(),
                                         [](const auto& line) { return line.starts_with("logged phase "); });
        };
        const auto before = changes();
        output_of({"xdotool", "mousemove_relative", "1", "1"});
        ASSERT_TRUE(eventually([&] { return changes() > before; }, 20s, 100ms));
    }
};

TEST_F(ClockChange, BackAnHourThenForwardADay) {
    auto& calmora = launch();
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    ASSERT_TRUE(main_page_ready());
    change_phase(calmora);

    set_offset("-1h");
    // The program reads the new offset at its first look at the clock a
    // second on: its ticker looks every second, later on a busy machine.
    std::this_thread::sleep_for(4s);
    change_phase(calmora);
    set_offset("+1d");
    std::this_thread::sleep_for(4s);
    change_phase(calmora);
    calmora.signal(SIGTERM);
    ASSERT_EQ(calmora.wait(), 0) << calmora.standard_error();

    const auto rows = phase_rows(database());
    ASSERT_GE(rows.size(), 3u);
    bool went_back = false, went_forward = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].duration, rows[i].ended - rows[i].started);
        if (i > 0) {
            EXPECT_EQ(rows[i].started, rows[i - 1].ended);
        }
        went_back |= rows[i].duration < -3000;
        went_forward |= rows[i].duration > 86400;
    }
    EXPECT_TRUE(went_back) << "a phase across the hour back ends before it began";
    EXPECT_TRUE(went_forward) << "a phase across the day forward lasts over a day";
}

// An hour's pause chosen ten minutes ago, then the clock set back a day
// before a start: the pause lasts its hour from the start, and is kept
// anew so. Set forward two days while the program runs, the clock does
// not end it either.
TEST_F(ClockChange, APauseIsNeitherStretchedNorShortened) {
    const int64_t chosen = now_unix() - 600;
    store_settings(R"({"idleSecs": 5, "pausedUntil": )" + std::to_string(chosen + 3600) + R"(, "pausedAt": )" +
                   std::to_string(chosen) + "}");
    set_offset("-1d");
    auto& calmora = launch();
    ASSERT_TRUE(eventually([&] {
        return std::ranges::any_of(calmora.log(), [](const auto& line) {
            return line.starts_with("pause: reminders stay paused until ") &&
                   line.ends_with(" — the clock reads earlier than when the pause was chosen");
        });
    }));
    ASSERT_TRUE(eventually([&] { return settings()["pausedAt"] != chosen; }));
    const auto kept = settings();
    EXPECT_EQ(kept["pausedUntil"].get<int64_t>() - kept["pausedAt"].get<int64_t>(), 3600);
    EXPECT_LT(kept["pausedAt"].get<int64_t>(), chosen - 80000);  // as the clock set back reads

    set_offset("+1d");
    std::this_thread::sleep_for(4s);  // the new offset is read within a second
    change_phase(calmora);            // ticks have run on the clock set forward
    calmora.signal(SIGTERM);
    ASSERT_EQ(calmora.wait(), 0) << calmora.standard_error();
    EXPECT_EQ(std::ranges::count(calmora.log(), std::string("pause: the pause has ended — reminders are back")), 0);
}

}  // namespace
}  // namespace calmora::test
