#pragma once
// How long reminders can be paused for, and when such a pause ends. A
// pause holds the break window and the heads-up; the timer goes on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

enum class PauseLength { HalfHour, Hour, UntilTomorrow };

// The lengths by the names the pages and the tray menu use, in enum order.
inline constexpr std::array<std::string_view, 3> kPauseLengthNames{"halfHour", "hour", "tomorrow"};

std::optional<PauseLength> pause_length_named(std::string_view name);

// The wall-clock second a pause chosen at `now` ends. "Tomorrow" is the next
// local 05:00: late enough for a night's work, early enough for the morning.
int64_t pause_end(PauseLength length, int64_t now);

// The longest a pause can last: until tomorrow's 05:00 and an hour of a
// daylight-saving change. A stored end further ahead is not believed.
inline constexpr int64_t kLongestPauseSecs = 25 * 60 * 60;

// "14:30", "tomorrow 05:00", or a date for anything further: the end as a
// person reads it, in local time.
std::string pause_end_text(int64_t until, int64_t now);

}  // namespace calmora
