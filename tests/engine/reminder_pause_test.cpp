#include "engine/reminder_pause.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace calmora {
namespace {

// Berlin times, as Unix seconds.
constexpr int64_t k17th1400 = 1797512400, k18th0500 = 1797566400, k17th0300 = 1797472800, k17th0500 = 1797480000;
constexpr int64_t kNewYearsEve2330 = 1798756200, kNewYear0500 = 1798776000;
constexpr int64_t kBeforeSummerTime2200 = 1774731600, kSummerTime0500 = 1774753200;

struct EndCase {
    const char* name;
    PauseLength length;
    int64_t now, end;
};

class PauseEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PauseEnd, IsAtTheLocalTimeChosen) {
    test::TimeZone zone("Europe/Berlin");
    EXPECT_EQ(pause_end(GetParam().length, GetParam().now), GetParam().end);
}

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

TEST(PauseEndText, SaysTheDayOnlyWhenItIsNotToday) {
    test::TimeZone zone("Europe/Berlin");
    EXPECT_EQ(pause_end_text(k17th1400 + 1800, k17th1400), "14:30");
    EXPECT_EQ(pause_end_text(k18th0500, k17th1400), "tomorrow 05:00");
    EXPECT_EQ(pause_end_text(k18th0500 + 2 * 86400, k17th1400), "2026-12-20 05:00");
    EXPECT_EQ(pause_end_text(kSummerTime0500, kBeforeSummerTime2200), "tomorrow 05:00");
}

TEST(PauseLengthNames, ReadBackAndRefuseTheRest) {
    for (size_t i = 0; i < kPauseLengthNames.size(); ++i) {
        EXPECT_EQ(pause_length_named(kPauseLengthNames[i]), static_cast<PauseLength>(i));
    }
    for (const char* name : {"", "HalfHour", "hour ", "forever"}) EXPECT_FALSE(pause_length_named(name)) << name;
}

}  // namespace
}  // namespace calmora
