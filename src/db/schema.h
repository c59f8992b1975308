#pragma once
// The tables of "calmora.db", made or brought up to date when it opens.
//
// `phases`: one row per finished phase, as it has always been.
// `phase_quarters`: the phases' sums per quarter of an hour of their start,
// kept by triggers on `phases` (so every writer keeps them, older ones
// too): a day's totals read a hundred sums instead of thousands of rows.
// Every local midnight falls on a quarter of an hour, whatever the zone.
// `break_window_events`: what happened to the break window, and when.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>

namespace calmora {

inline constexpr int64_t kQuarterSecs = 15 * 60;

// The quarter a moment falls in: its start divided by `kQuarterSecs`,
// rounded down also before 1970.
constexpr int64_t quarter_of(int64_t unix_secs) {
    return unix_secs / kQuarterSecs - (unix_secs % kQuarterSecs < 0 ? 1 : 0);
}

// Makes what is missing; a log without the quarters gets them summed from
// its rows, once. The error is SQLite's text.
std::expected<void, std::string> prepare_schema(sqlite3* db);

}  // namespace calmora
