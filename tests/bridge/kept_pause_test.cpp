#include "bridge/kept_pause.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

constexpr int64_t kNow = 1'797'512'400;

class KeptPause : public ::testing::Test {
protected:
    test::TempDir data;
    SharedTimer timer;

    std::vector<std::string> restore_from(const std::string& settings) {
        std::ofstream(data.path() / "settings.json") << settings;
        SettingsStores stores(data.path());
        return test::capture_log([&] { restore_kept_pause(timer, stores, kNow); });
    }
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
        timer.state.paused_until.reset();
        const auto log = restore_from(c.kept.empty() ? "{}" : R"({"pausedUntil": )" + c.kept + "}");
        EXPECT_EQ(timer.state.paused_until.has_value(), c.paused);
        if (c.said) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with(c.said)) << log[0];
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
    }
}

// A folder that cannot be made (a file stands in its way) still pauses:
// for this run, and says so.
TEST_F(KeptPause, APauseThatCannotBeKeptStillHolds) {
    std::ofstream(data.path() / "a-file") << "";
    SettingsStores stores(data.path() / "a-file" / "com.calmora.app");
    const auto log = test::capture_log([&] { pause_and_keep(timer, stores, PauseLength::Hour, kNow); });
    EXPECT_EQ(timer.state.paused_until, kNow + 3600);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("pause: reminders paused until ")) << log[0];
    EXPECT_TRUE(log[1].starts_with("pause: not kept in settings.json (")) << log[1];
    EXPECT_TRUE(log[1].ends_with(") — it holds until Calmora ends")) << log[1];
}

}  // namespace
}  // namespace calmora
