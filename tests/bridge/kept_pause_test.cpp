#include "bridge/kept_pause.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace calmora {
namespace {

constexpr int64_t kNow = 1'797'512'400;  // 2026-12-17 14:00 in Berlin
constexpr int64_t kDay = 86400, kHour = 3600;
constexpr PauseClocks kClocks{kNow, 7'000'000'000'000};

class KeptPause : public ::testing::Test {
protected:
    test::TempDir data;
    SharedTimer timer;

    std::vector<std::string> restore_from(const std::string& settings) {
        std::ofstream(data.path() / "settings.json") << settings;
        SettingsStores stores(data.path());
        return test::capture_log([&] { restore_kept_pause(timer, stores, kClocks); });
    }
    nlohmann::json kept() { return nlohmann::json::parse(test::read_file(data.path() / "settings.json")); }
};

// What a start makes of the end a file keeps: only an end still to come,
// and no further off than a pause lasts, pauses the reminders again.
TEST_F(KeptPause, OnlyAnEndStillToComeGoesOn) {
    const struct {
        const char* name;
        std::string kept;
        bool paused;
        const char* said;  // the line logged, if any
    } cases[] = {
        {"none", "", false, nullptr},
        {"resumed", "null", false, nullptr},
        {"an hour ahead", std::to_string(kNow + 3600), true, "pause: reminders stay paused until "},
        {"past", std::to_string(kNow - 1), false, nullptr},
        {"now", std::to_string(kNow), false, nullptr},
        {"a fraction", "1797516000.5", false, "pause: the kept end is not a time — let go"},
        {"text", R"("tomorrow")", false, "pause: the kept end is not a time — let go"},
        {"two days ahead", std::to_string(kNow + 2 * 86400), false,
         "pause: the kept end is further ahead than a pause lasts ("},
        {"the end of time", std::to_string(INT64_MAX), false,
         "pause: the kept end is further ahead than a pause lasts ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timer.state.pause.reset();
        const auto log = restore_from(c.kept.empty() ? "{}" : R"({"pausedUntil": )" + c.kept + "}");
        EXPECT_EQ(timer.state.pause.has_value(), c.paused);
        if (c.said) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with(c.said)) << log[0];
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
    }
}

// What a start makes of a pause kept with the second it was chosen: it
// lasts no longer from now than it had then, whatever the wall clock was
// set to since; one cut short is kept anew. The file of an older version,
// without the start, keeps the old rule: up to a day and an hour ahead.
TEST_F(KeptPause, APauseLastsNoLongerThanWhenItWasChosen) {
    test::TimeZone zone("Europe/Berlin");
    // Chosen at 14:00 tomorrow by the clock as it reads now: a day ahead.
    const int64_t tomorrow = kNow + kDay;
    const struct {
        const char* name;
        std::string at;  // "pausedAt"; none when empty
        int64_t until;
        std::optional<int64_t> paused_until;
        std::optional<int64_t> kept_at;  // when the pause is kept anew
    } cases[] = {
        {"an hour, chosen now", std::to_string(kNow), kNow + kHour, kNow + kHour, std::nullopt},
        {"an hour, ten minutes of it gone", std::to_string(kNow - 600), kNow + kHour - 600, kNow + kHour - 600,
         std::nullopt},
        {"an hour, the clock set back a day since", std::to_string(tomorrow - 600), tomorrow + kHour - 600,
         kNow + kHour, kNow},
        {"the same without the start: as an older version", "", tomorrow + kHour - 600, tomorrow + kHour - 600,
         std::nullopt},
        {"the same with a null start: as an older version", "null", tomorrow + kHour - 600, tomorrow + kHour - 600,
         std::nullopt},
        {"until tomorrow, the clock set back a day since", std::to_string(tomorrow),
         pause_end(PauseLength::UntilTomorrow, tomorrow), kNow + 15 * kHour, kNow},
        {"until tomorrow, chosen now", std::to_string(kNow), pause_end(PauseLength::UntilTomorrow, kNow),
         kNow + 15 * kHour, std::nullopt},
        {"an hour, the clock set forward past its end", std::to_string(kNow - kDay), kNow - kDay + kHour, std::nullopt,
         std::nullopt},
        {"a start after the end", std::to_string(kNow + 2 * kHour), kNow + kHour, std::nullopt, std::nullopt},
        {"a start at the end", std::to_string(kNow + kHour), kNow + kHour, std::nullopt, std::nullopt},
        {"a start longer ago than a pause lasts", std::to_string(kNow - kDay - 2 * kHour), kNow + kHour, std::nullopt,
         std::nullopt},
        {"a start that is no time", R"("14:00")", kNow + kHour, std::nullopt, std::nullopt},
        {"a fraction of a start", std::to_string(kNow) + ".5", kNow + kHour, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timer.state.pause.reset();
        const std::string at = c.at.empty() ? "" : R"(, "pausedAt": )" + c.at;
        const auto log = restore_from(R"({"pausedUntil": )" + std::to_string(c.until) + at + "}");
        EXPECT_EQ(snapshot(timer.state).paused_until, c.paused_until);
        const auto file = kept();
        EXPECT_EQ(file["pausedUntil"], c.kept_at ? *c.paused_until : c.until);
        if (c.kept_at) {
            EXPECT_EQ(file["pausedAt"], *c.kept_at);
        }
        if (c.paused_until) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(
                log[0].starts_with("pause: reminders stay paused until " + pause_end_text(*c.paused_until, kNow)))
                << log[0];
            EXPECT_EQ(log[0].ends_with(" — the clock reads earlier than when the pause was chosen"),
                      c.kept_at.has_value())
                << log[0];
        } else if (c.until > kNow) {
            EXPECT_EQ(log, std::vector<std::string>{"pause: the kept start does not fit the kept end — let go"});
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
    }
}

// A pause keeps its end and the second it was chosen; resuming lets both go.
TEST_F(KeptPause, PauseAndResumeKeepTheEndAndTheStart) {
    SettingsStores stores(data.path());
    pause_and_keep(timer, stores, pause_end(PauseLength::HalfHour, kClocks.wall), kClocks);
    EXPECT_EQ(kept(), (nlohmann::json{{"pausedAt", kNow}, {"pausedUntil", kNow + 1800}}));
    resume_and_keep(timer, stores);
    EXPECT_EQ(kept(), (nlohmann::json{{"pausedAt", nullptr}, {"pausedUntil", nullptr}}));
    EXPECT_FALSE(timer.state.pause);
}

// A folder that cannot be made (a file stands in its way) still pauses:
// for this run, and says so.
TEST_F(KeptPause, APauseThatCannotBeKeptStillHolds) {
    std::ofstream(data.path() / "a-file") << "";
    SettingsStores stores(data.path() / "a-file" / "com.calmora.app");
    const auto log =
        test::capture_log([&] { pause_and_keep(timer, stores, pause_end(PauseLength::Hour, kClocks.wall), kClocks); });
    EXPECT_EQ(snapshot(timer.state).paused_until, kNow + 3600);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("pause: reminders paused until ")) << log[0];
    EXPECT_TRUE(log[1].starts_with("pause: not kept in settings.json (")) << log[1];
    EXPECT_TRUE(log[1].ends_with(") — it holds until Calmora ends")) << log[1];
}

}  // namespace
}  // namespace calmora
