#pragma once
// How long reminders can be paused for, and when such a pause ends. A
// pause holds the break window and the heads-up; the timer goes on.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

enum class PauseLength { HalfHour, Hour, UntilTomorrow };

// The lengths by the names the pages and the tray menu use, in enum order.
inline constexpr std::array<std::string_view, 3> kPauseLengthNames{"halfHour", "hour", "tomorrow"};

std::optional<PauseLength> pause_length_named(std::string_view name);

// A pause's length as a person types it: "tomorrow", or "<n>m" or "<n>h"
// from a minute to a day ("30m", "1h"). The end of such a pause chosen at
// `now`, or why the text is refused.
std::expected<int64_t, std::string> pause_end_typed(std::string_view text, int64_t now);

// The wall-clock second a pause chosen at `now` ends. "Tomorrow" is the next
// local 05:00: late enough for a night's work, early enough for the morning.
int64_t pause_end(PauseLength length, int64_t now);

// The clocks a pause reads together: the wall clock, which a person, NTP or
// a dual-boot fix can set, and the boot-time clock, which nobody sets and
// which goes on while the computer sleeps.
struct PauseClocks {
    int64_t wall = 0;  // Unix seconds
    int64_t boot_ns = 0;
};

PauseClocks read_pause_clocks();

// A pause in this run. It ends on the boot-time clock, so that setting the
// wall clock neither stretches nor shortens it and a suspend counts; `until`
// is that end on the wall clock, as the pages and the tray say it.
struct RunningPause {
    int64_t until = 0;
    int64_t ends_boot_ns = 0;
    bool operator==(const RunningPause&) const = default;
};

// A pause that ends at the wall-clock second `until`, the clocks reading `now`.
RunningPause running_pause(int64_t until, PauseClocks now);

// The pause as the clocks read `now`: nothing once it has ended; its
// `until` moved by as much as the wall clock was set since.
std::optional<RunningPause> pause_at(const RunningPause& pause, PauseClocks now);

// The longest a pause can last: until tomorrow's 05:00 and an hour of a
// daylight-saving change. A stored end further ahead is not believed.
inline constexpr int64_t kLongestPauseSecs = 25 * 60 * 60;

// "14:30", "tomorrow 05:00", or a date for anything further: the end as a
// person reads it, in local time.
std::string pause_end_text(int64_t until, int64_t now);

}  // namespace calmora
