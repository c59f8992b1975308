#pragma once
// Text from outside the program (environment variables, the system's own
// description) spliced into a log line: it must not start a line of its own
// or reach the terminal as a control sequence.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace calmora {

inline constexpr std::size_t kMaxOutsideTextBytes = 256;
inline constexpr std::size_t kMaxPathBytes = 4096;

// The first `max_bytes` of `text` (whole characters only), with control
// characters (C0, DEL, C1) written as escapes: "\n", "\t", "\x1b", "\u0085";
// bytes that are not UTF-8 as "\xff".
std::string escape_outside_text(std::string_view text, std::size_t max_bytes = kMaxOutsideTextBytes);

// A path for a log line: folders come from the environment and the command
// line, and a line feed in one must not start a forged line.
std::string shown_path(const std::filesystem::path& path);

}  // namespace calmora
