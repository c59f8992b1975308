/*
 * Works out when a pause of the reminders ends and keeps that end right when the wall clock is
 * set. A named or typed length becomes a wall-clock end, running_pause ties it to the boot clock,
 * and pause_at later derives the wall-clock end afresh from the boot time left. The boot clock
 * thus decides how long a pause lasts, and the wall-clock end serves to show it.
 */
#include "engine/reminder_pause.h"

#include <charconv>
#include <ctime>

#include "base/clock.h"
#include "base/enum_named.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "base/saturating.h"

namespace calmora {

namespace {

constexpr int kTomorrowHour = 5;
constexpr int64_t kSecondNs = 1'000'000'000;

std::tm local(int64_t t) {
    const auto time = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&time, &tm);
    return tm;
}

std::string formatted(const std::tm& tm, const char* format) {
    char text[64];
    // strftime answers 0 when the text does not fit, which gives an empty string.
    const size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

// Days from the local date of `from` to that of `to`, counted by the
// calendar rather than by 24-hour steps, so daylight saving cannot skew it.
int days_between(const std::tm& from, const std::tm& to) {
    // Both dates are set to noon and read as UTC, where each day has 86400 seconds, so the
    // division is exact. From 23:50 on 31 January to 00:10 on 1 February is 1, though only 20
    // minutes pass.
    std::tm a{}, b{};
    a.tm_year = from.tm_year, a.tm_mon = from.tm_mon, a.tm_mday = from.tm_mday, a.tm_hour = 12;
    b.tm_year = to.tm_year, b.tm_mon = to.tm_mon, b.tm_mday = to.tm_mday, b.tm_hour = 12;
    return static_cast<int>((timegm(&b) - timegm(&a)) / 86400);
}

}  // namespace

std::optional<PauseLength> pause_length_named(std::string_view name) {
    return enum_named<PauseLength>(kPauseLengthNames, name);
}

std::expected<int64_t, std::string> pause_end_typed(std::string_view text, int64_t now) {
    constexpr int64_t kLongestTypedMinutes = 24 * 60;
    const auto refused = [&] {
        return std::unexpected(
            log_format("\"{}\" is not a pause length: give 30m, 1h, tomorrow, or any number of "
                       "minutes (m) or hours (h) up to 24h",
                       escape_outside_text(text, 32)));
    };
    if (text == "tomorrow") return pause_end(PauseLength::UntilTomorrow, now);
    // One to four characters before the unit: enough for "1440m", and too few for `count * 60` to
    // overflow.
    if (text.size() < 2 || text.size() > 5) return refused();
    const char unit = text.back();
    int64_t count = 0;
    const auto digits = text.substr(0, text.size() - 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (error != std::errc{} || end != digits.data() + digits.size() || (unit != 'm' && unit != 'h')) return refused();
    const int64_t minutes = unit == 'h' ? count * 60 : count;
    // from_chars lets a minus through, so "-5m" is refused here, as is "0h". "24h" gives 1440 and
    // passes; "25h" gives 1500 and does not.
    if (minutes < 1 || minutes > kLongestTypedMinutes) return refused();
    return sat_add<int64_t>(now, minutes * 60);
}

int64_t pause_end(PauseLength length, int64_t now) {
    switch (length) {
        case PauseLength::HalfHour: return sat_add<int64_t>(now, 30 * 60);
        case PauseLength::Hour: return sat_add<int64_t>(now, 60 * 60);
        case PauseLength::UntilTomorrow: break;
    }
    std::tm at = local(now);
    // Before 05:00 the pause ends the same morning: at 02:00 it lasts three hours. At 23:00 on 31
    // January the day becomes 32, which mktime turns into 1 February.
    if (at.tm_hour >= kTomorrowHour) ++at.tm_mday;  // mktime carries it into the month
    at.tm_hour = kTomorrowHour;
    at.tm_min = at.tm_sec = 0;
    // Lets mktime find out whether daylight saving applies at the end; the flag copied from `now`
    // could be an hour off across a change.
    at.tm_isdst = -1;
    const std::time_t end = std::mktime(&at);
    // Where 05:00 does not exist that day, mktime's nearest time still lies ahead.
    return end > now ? static_cast<int64_t>(end) : sat_add<int64_t>(now, 60 * 60);
}

PauseClocks read_pause_clocks() { return {now_unix(), boot_time_ns()}; }

RunningPause running_pause(int64_t until, PauseClocks now) {
    // An `until` already past gives a boot end already past, which pause_at answers with nothing.
    return {until, sat_add(now.boot_ns, sat_mul(sat_sub(until, now.wall), kSecondNs))};
}

std::optional<RunningPause> pause_at(const RunningPause& pause, PauseClocks now) {
    const int64_t left_ns = sat_sub(pause.ends_boot_ns, now.boot_ns);
    if (left_ns <= 0) return std::nullopt;
    // Rounds a part of a second up: with 1.5 s left at wall time 100, the end is 102.
    const int64_t until = sat_add(now.wall, left_ns / kSecondNs + (left_ns % kSecondNs != 0));
    // Both clocks are read in whole seconds at slightly different moments,
    // so a second either way is their rounding, not a clock set.
    if (const int64_t moved = sat_sub(until, pause.until); moved >= -1 && moved <= 1) return pause;
    // The wall clock was set: an hour forward moves `until` 3600 seconds on, while the boot end,
    // and so the time left, stays the same.
    return RunningPause{until, pause.ends_boot_ns};
}

std::string pause_end_text(int64_t until, int64_t now) {
    const std::tm end = local(until);
    // Any other distance, an end before today included, is shown with its full date.
    switch (days_between(local(now), end)) {
        case 0: return formatted(end, "%H:%M");
        case 1: return formatted(end, "tomorrow %H:%M");
        default: return formatted(end, "%Y-%m-%d %H:%M");
    }
}

}  // namespace calmora
