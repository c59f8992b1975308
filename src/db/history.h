#pragma once
// The phase log read for the history: totals per day for the days a page
// names, the rows and break-window events of one day, every row for an
// export, and the deletion of it all. Days are the page's: the log knows
// only moments, never a time zone.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/break_window_event.h"
#include "db/phase_log.h"

namespace calmora {

// The most day boundaries one ask may name, and the most rows one answer holds.
inline constexpr std::size_t kMaxBoundaries = 400;
inline constexpr std::size_t kMaxRows = 5000;

struct LoggedPhase {
    std::string phase;
    int64_t started = 0;
    int64_t ended = 0;
    int64_t duration = 0;
};

// Totals of the phases that started in each span between two neighbouring
// boundaries (ascending, at least two, at most kMaxBoundaries).
std::expected<std::vector<Stats>, std::string> totals_between(PhaseLog& log, std::span<const int64_t> boundaries);

// The rows that started in [from, to), oldest first; refused beyond kMaxRows.
std::expected<std::vector<LoggedPhase>, std::string> phases_between(PhaseLog& log, int64_t from, int64_t to);

// The break-window events in [from, to), oldest first; refused beyond kMaxRows.
std::expected<std::vector<BreakWindowEvent>, std::string> events_between(PhaseLog& log, int64_t from, int64_t to);

std::expected<void, std::string> log_event(PhaseLog& log, const BreakWindowEvent& event);

// Every row, oldest first, handed to `row` one at a time.
std::expected<void, std::string> each_phase(PhaseLog& log, const std::function<void(const LoggedPhase&)>& row);

// Removes every phase and event; nothing is left to sum.
std::expected<void, std::string> delete_history(PhaseLog& log);

}  // namespace calmora
