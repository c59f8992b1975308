/*
 * Checks the two texts made from an AppStatus: a single line, and a JSON object for waybar that
 * carries the same line with a tooltip, class and percentage. One table runs each state through
 * status_line and status_json at a fixed moment in a fixed time zone, so the expected texts are
 * the same on any machine.
 */
#include "control/status_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/time_zone.h"

namespace calmora {
namespace {

// 2026-12-17 14:00 in Berlin.
constexpr int64_t kNow = 1797512400;

struct StatusCase {
    const char* name;
    AppStatus status;
    std::string line, tooltip, kind;
    int percentage;
};

// The one line and waybar's shape for each phase, paused and stopped.
TEST(StatusJson, EachStateReadsAsTheTrayWouldSayIt) {
    // "14:30" is local time, so the zone has to be set before any text is made; otherwise the
    // Paused row would depend on the machine.
    test::TimeZone zone("Europe/Berlin");
    // The tooltip's screen time is the first two numbers together: 4000 + 300 = 4300 seconds,
    // shown as 1h 11m with the last 40 seconds dropped. The 1200 seconds of breaks show as 20m.
    const Stats today{4000, 300, 1200, 3};
    // Time left rounds up: 750 seconds are 12.5 minutes and read as 13, and 5 seconds read as 1.
    // Time over rounds down: 200 seconds read as 3. The percentage is the part of the 2700 seconds
    // already used, cut to a whole number: 1950 / 2700 gives 72, and 2695 / 2700 gives 99, not
    // 100. A pause changes the line and class but keeps the percentage.
    const StatusCase cases[] = {
        {"Focus",
         {LogicalPhase::Active, 750, 2700, 180, 0, today, false},
         "Focus — 13 min left",
         "Focus — 13 min left\nToday: 1h 11m of screen time, 20m of breaks",
         "focus",
         72},
        {"FocusLastSeconds",
         {LogicalPhase::Active, 5, 2700, 180, 0, {}, false},
         "Focus — 1 min left",
         "Focus — 1 min left\nToday: 0s of screen time, 0s of breaks",
         "focus",
         99},
        {"Overtime",
         {LogicalPhase::Overtime, 200, 2700, 180, 0, today, false},
         "Overtime — 3 min",
         "Overtime — 3 min\nToday: 1h 11m of screen time, 20m of breaks",
         "overtime",
         100},
        {"Break",
         {LogicalPhase::Break, 30, 2700, 180, 0, today, false},
         "Break — under 1 min",
         "Break — under 1 min\nToday: 1h 11m of screen time, 20m of breaks",
         "break",
         0},
        {"Paused",
         {LogicalPhase::Active, 750, 2700, 180, kNow + 1800, today, false},
         "Paused until 14:30",
         "Focus — 13 min left\nReminders paused until 14:30\nToday: 1h 11m of screen time, 20m of breaks",
         "paused",
         72},
        {"Stopped",
         {LogicalPhase::Active, 2700, 2700, 180, 0, {}, true},
         "Stopped — no idle source",
         "Stopped — no idle source\nToday: 0s of screen time, 0s of breaks",
         "stopped",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_line(c.status, kNow), c.line);
        // Parsed before comparing, so key order and spacing are free to change, but a missing or
        // additional key fails.
        const auto json = nlohmann::json::parse(status_json(c.status, kNow));
        EXPECT_EQ(json, (nlohmann::json{{"text", c.line},
                                        {"tooltip", c.tooltip},
                                        {"class", c.kind},
                                        {"percentage", c.percentage},
                                        {"alt", c.kind}}));
    }
}

}  // namespace
}  // namespace calmora
