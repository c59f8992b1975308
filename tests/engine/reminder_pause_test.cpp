/*
 * Checks how a pause of the reminders gets its end, from three sides: a length chosen from the
 * enum, a length typed as text, and a pause already running. The first two turn a length and a
 * wall-clock second into the second at which the pause ends, by the local calendar where the
 * length is until tomorrow. A running pause is then carried as an end on the boot-time clock, from
 * which pause_at works out the wall-clock end again at each later reading. Tests that depend on
 * local time set the Berlin zone before they call anything.
 */
#include "engine/reminder_pause.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace calmora {
namespace {

// Berlin times, as Unix seconds.
constexpr int64_t k17th1400 = 1797512400, k18th0500 = 1797566400, k17th0300 = 1797472800, k17th0500 = 1797480000;
// 19800 seconds apart, five and a half hours: the day, month and year all roll over between them.
constexpr int64_t kNewYearsEve2330 = 1798756200, kNewYear0500 = 1798776000;
// Only 21600 seconds apart, six hours where the clock face shows seven, because an hour is skipped
// that night. An end found by adding a fixed number of hours would miss 05:00.
constexpr int64_t kBeforeSummerTime2200 = 1774731600, kSummerTime0500 = 1774753200;

struct EndCase {
    const char* name;
    PauseLength length;
    int64_t now, end;
};

// Each case runs as a test of its own, so a failure is reported under the case's name.
class PauseEnd : public ::testing::TestWithParam<EndCase> {};

// The expected ends are Berlin times, so the zone must be in place before pause_end runs and stay
// until it returns.
TEST_P(PauseEnd, IsAtTheLocalTimeChosen) {
    test::TimeZone zone("Europe/Berlin");
    EXPECT_EQ(pause_end(GetParam().length, GetParam().now), GetParam().end);
}

// Until tomorrow means the next 05:00 strictly after now: at 03:00 that is 7200 seconds off, the
// same morning, while at 05:00 exactly it is a full day later, never a pause of no length.
INSTANTIATE_TEST_SUITE_P(
    Cases, PauseEnd,
    ::testing::Values(EndCase{"HalfAnHour", PauseLength::HalfHour, k17th1400, k17th1400 + 1800},
                      EndCase{"AnHour", PauseLength::Hour, k17th1400, k17th1400 + 3600},
                      EndCase{"TomorrowFromTheAfternoon", PauseLength::UntilTomorrow, k17th1400, k18th0500},
                      EndCase{"TomorrowFromTheSmallHoursIsThisMorning", PauseLength::UntilTomorrow, k17th0300,
                              k17th0500},
                      EndCase{"TomorrowAtFiveIsTheNextDay", PauseLength::UntilTomorrow, k17th0500,
                              k17th0500 + 86400},
                      EndCase{"TomorrowIntoANewYear", PauseLength::UntilTomorrow, kNewYearsEve2330, kNewYear0500},
                      EndCase{"TomorrowOverTheNightSummerTimeBegins", PauseLength::UntilTomorrow,
                              kBeforeSummerTime2200, kSummerTime0500}),
    [](const auto& info) { return std::string(info.param.name); });

// The wording goes by the calendar day of the end against that of now, both in local time: the
// same day gives the time alone, the next day gets a word, and a later one its date.
TEST(PauseEndText, SaysTheDayOnlyWhenItIsNotToday) {
    test::TimeZone zone("Europe/Berlin");
    EXPECT_EQ(pause_end_text(k17th1400 + 1800, k17th1400), "14:30");
    EXPECT_EQ(pause_end_text(k18th0500, k17th1400), "tomorrow 05:00");
    EXPECT_EQ(pause_end_text(k18th0500 + 2 * 86400, k17th1400), "2026-12-20 05:00");
    EXPECT_EQ(pause_end_text(kSummerTime0500, kBeforeSummerTime2200), "tomorrow 05:00");
}

// A pause chosen for an hour, then the clocks as they read later: the pause
// ends on the boot-time clock, and its end on the wall clock moves with
// any setting of the wall clock, but for a second of the two clocks'
// rounding.
TEST(PauseAt, EndsOnTheBootTimeClockWhateverTheWallClockSays) {
    constexpr int64_t kSecond = 1'000'000'000, kBoot = 9'000 * kSecond, kDay = 86400;
    // Ends at 9000 + 3600 = 12600 seconds on the boot-time clock, in nanoseconds there; the wall
    // clock is in seconds.
    const RunningPause hour = running_pause(k17th1400 + 3600, {k17th1400, kBoot});
    // From 14:00 to 05:00 is 54000 seconds, so this one ends fifteen hours on, whatever the wall
    // clock reads by then.
    const RunningPause tomorrow = running_pause(k18th0500, {k17th1400, kBoot});
    const struct {
        const char* name;
        RunningPause pause;
        int64_t wall_passed, boot_passed;  // seconds since it was chosen
        // Empty once the pause is over. Otherwise the wall clock's reading plus what is left on
        // the boot-time clock: with 7200 passed on the wall and 600 since boot, 3000 are left,
        // giving 7200 + 3000. A difference of one second keeps the end first chosen, so the time
        // shown does not flicker.
        std::optional<int64_t> until;
    } cases[] = {
        {"ten minutes on", hour, 600, 600, k17th1400 + 3600},
        {"the wall clock a second behind", hour, 599, 600, k17th1400 + 3600},
        {"the wall clock a second ahead", hour, 601, 600, k17th1400 + 3600},
        {"the wall clock set back a day", hour, 600 - kDay, 600, k17th1400 + 3600 - kDay},
        {"the wall clock set forward a day", hour, 600 + kDay, 600, k17th1400 + 3600 + kDay},
        {"the wall clock set forward past the end", hour, 7200, 600, k17th1400 + 7200 + 3000},
        {"a suspend of half an hour counts", hour, 1800, 1800, k17th1400 + 3600},
        {"a suspend past the end ends it", hour, 7200, 7200, std::nullopt},
        {"the last second", hour, 3599, 3599, k17th1400 + 3600},
        {"the end", hour, 3600, 3600, std::nullopt},
        {"the wall clock set back a day at the end", hour, 3600 - kDay, 3600, std::nullopt},
        {"until tomorrow, the wall clock set back a day", tomorrow, 60 - kDay, 60, k18th0500 - kDay},
        {"until tomorrow lasts the hours it had", tomorrow, 15 * 3600 - kDay, 15 * 3600, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto later = pause_at(c.pause, {k17th1400 + c.wall_passed, kBoot + c.boot_passed * kSecond});
        EXPECT_EQ(later ? std::optional(later->until) : std::nullopt, c.until);
        if (later) {
            // Only the wall-clock end may move; if this one did, repeated readings could stretch
            // or shorten the pause.
            EXPECT_EQ(later->ends_boot_ns, c.pause.ends_boot_ns);
        }
    }
}

// The names must stand in the order of the enum's values, since the index is cast straight to a
// PauseLength.
TEST(PauseLengthNames, ReadBackAndRefuseTheRest) {
    for (size_t i = 0; i < kPauseLengthNames.size(); ++i) {
        EXPECT_EQ(pause_length_named(kPauseLengthNames[i]), static_cast<PauseLength>(i));
    }
    for (const char* name : {"", "HalfHour", "hour ", "forever"}) EXPECT_FALSE(pause_length_named(name)) << name;
}

// What a person types on the command line or sends over the bus.
TEST(TypedPauseLengths, AMinuteToADayOrTomorrowAndNothingElse) {
    // Minutes run from 1 to 1440 and hours up to 24, the same day either way. Digits are read as
    // decimal even after a leading zero, so 090m is 5400 seconds, and a number too large for 64
    // bits is refused rather than wrapped.
    test::TimeZone zone("Europe/Berlin");
    const struct {
        const char* text;
        std::optional<int64_t> end;
    } cases[] = {
        {"30m", k17th1400 + 1800},   {"1h", k17th1400 + 3600},
        {"1m", k17th1400 + 60},      {"1440m", k17th1400 + 86'400},
        {"24h", k17th1400 + 86'400}, {"090m", k17th1400 + 5400},
        {"tomorrow", k18th0500},     {"0m", std::nullopt},
        {"25h", std::nullopt},       {"1441m", std::nullopt},
        {"-5m", std::nullopt},       {"+5m", std::nullopt},
        {"5", std::nullopt},         {"m", std::nullopt},
        {"5s", std::nullopt},        {"5 m", std::nullopt},
        {"1.5h", std::nullopt},      {"99999999999999999999h", std::nullopt},
        {"", std::nullopt},          {"Tomorrow", std::nullopt},
        {"halfHour", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto end = pause_end_typed(c.text, k17th1400);
        EXPECT_EQ(end ? std::optional(*end) : std::nullopt, c.end) << c.text;
        if (!end) {
            EXPECT_NE(end.error().find("is not a pause length"), std::string::npos) << c.text;
        }
    }
}

}  // namespace
}  // namespace calmora
