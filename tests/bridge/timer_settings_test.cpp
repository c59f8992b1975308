// The timer runs the settings file's values from the start, and follows
// each save of it: only what changed reaches the timer.

#include "bridge/timer_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine_commands.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

class TimerSettingsTest : public ::testing::Test {
protected:
    test::TempDir data;
    SharedTimer timer;

    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // SettingsStores is built on the folder. Opening it truncates the file, so each write replaces
    // the one before it.
    void write_file(const std::string& text) { std::ofstream(data.path() / "settings.json") << text; }
};

// What the file holds, as the timer takes it: whole numbers from 0 as they
// are, anything else as the default.
TEST_F(TimerSettingsTest, TheFileIsReadAsAPageWouldWriteIt) {
    // Each `{}` under `read` stands for the defaults, which the first eyeBreaks row spells out: 45
    // minutes, 180 seconds and three times true. 25.0 passes as the whole number 25, while 25.5
    // does not. The upper limit is 9007199254740991, which is 2^53 - 1; one more falls back to 45.
    const struct {
        const char* file;
        TimerSettings read;
    } cases[] = {
        {"", {}},
        {"not json", {}},
        {R"({"activeMin":25,"idleSecs":300,"holdBreaks":false,"headsUp":false,"countHeld":false})",
         {25, 300, false, false, false, {}}},
        {R"({"activeMin":25.0,"idleSecs":0})", {25, 0, true, true, true, {}}},
        {R"({"activeMin":500,"idleSecs":90})", {500, 90, true, true, true, {}}},
        {R"({"activeMin":25.5,"idleSecs":-60})", {}},
        {R"({"activeMin":"25","idleSecs":null,"holdBreaks":"no","headsUp":1,"countHeld":"off"})", {}},
        {R"({"activeMin":9007199254740991})", {9007199254740991, 180, true, true, true, {}}},
        {R"({"activeMin":9007199254740992})", {}},
        {R"({"activeMin":[25],"holdBreaks":{},"countHeld":null})", {}},
        {R"({"eyeBreaks":true,"eyeBreakEveryMin":30,"eyeBreakSecs":15})", {45, 180, true, true, true, {true, 30, 15}}},
        {R"({"eyeBreaks":"yes","eyeBreakEveryMin":"30","eyeBreakSecs":-15})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file);
        SettingsStores stores(data.path());
        EXPECT_EQ(stored_timer_settings(stores), c.read);
    }
}

TEST_F(TimerSettingsTest, TheTimerStartsWithTheStoredSettings) {
    // alwaysOnTop is in the file but has no counterpart in the expected TimerSettings, so a key
    // the timer has no use for must not disturb the others.
    write_file(
        R"({"activeMin":25,"idleSecs":300,"holdBreaks":false,"headsUp":false,"countHeld":false,"alwaysOnTop":true})");
    SettingsStores stores(data.path());
    const auto started = start_timer_from_settings(timer, stores);
    EXPECT_EQ(started, (TimerSettings{25, 300, false, false, false, {}}));
    // activeMin is in minutes and the timer counts seconds: 25 * 60 = 1500. idleSecs is in seconds
    // already and arrives as 300.
    EXPECT_EQ(timer.state.active_secs, 1500u);
    EXPECT_EQ(timer.state.remaining, 1500u);
    EXPECT_EQ(timer.state.idle_threshold, 300u);
    EXPECT_FALSE(timer.hold_breaks);
    EXPECT_FALSE(timer.heads_up);
    EXPECT_FALSE(timer.count_held);
}

// Saving another setting must not restart the session in progress; a save
// that cannot be written still holds for the run.
TEST_F(TimerSettingsTest, ASaveReachesTheTimerWithOnlyWhatChanged) {
    // The second folder holds an error in place of a path, so nothing can be written there. The
    // results of save() below are dropped for that reason: the same expectations must hold whether
    // or not it worked.
    const auto cases = {StoreFolder(data.path()), StoreFolder(std::unexpected("no data folder"))};
    for (const auto& folder : cases) {
        SCOPED_TRACE(folder ? "a folder" : "no folder");
        // Hides the fixture's timer, so the second folder starts from the defaults and not from
        // what the first pass left behind.
        SharedTimer timer;
        SettingsStores stores(folder);
        // `had` is what the timer was last given. follow_saved_settings compares against it and
        // brings it up to date, so the same variable has to be passed to each call.
        auto had = start_timer_from_settings(timer, stores);
        auto* store = *stores.load(kSettingsFile);
        ASSERT_TRUE(store->set("activeMin", 25));
        (void)store->save();
        follow_saved_settings(timer, stores, had);
        EXPECT_EQ(timer.state.remaining, 1500u);

        // A value no setting yields. If the next save applied activeMin again, although it is
        // still 25, remaining would jump back to 1500 and the check for 1400 would fail.
        timer.state.remaining = 1400;  // the session goes on
        ASSERT_TRUE(store->set("alwaysOnTop", true));
        ASSERT_TRUE(store->set("idleSecs", 60));
        ASSERT_TRUE(store->set("headsUp", false));
        ASSERT_TRUE(store->set("countHeld", false));
        (void)store->save();
        follow_saved_settings(timer, stores, had);
        EXPECT_EQ(timer.state.remaining, 1400u);
        EXPECT_EQ(timer.state.idle_threshold, 60u);
        EXPECT_FALSE(timer.heads_up);
        EXPECT_TRUE(timer.hold_breaks);
        EXPECT_FALSE(timer.count_held);
        // The record must now hold both saves: 25 from the first, the other three changes from the
        // second. holdBreaks was never set, so it keeps its default.
        EXPECT_EQ(had, (TimerSettings{25, 60, true, false, false, {}}));
    }
}

}  // namespace
}  // namespace calmora
