#pragma once
// Today's totals for the main page, drawn from the phase log and the phase
// in progress.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "db/phase_log.h"
#include "db/phase_span.h"

namespace calmora {

// The statistics connection shared by the command handlers; empty when
// start-up could not open the database.
struct StatsConnection {
    std::mutex mutex;
    std::optional<PhaseLog> db;
    // The log's part of today's totals as last read: the page asks at every
    // tick, and the log changes a few times an hour.
    struct StoredToday {
        LogVersion version;
        int64_t midnight = 0;
        std::optional<int64_t> except;
        Stats stored;
        std::optional<PhaseSpan> across;
    };
    std::optional<StoredToday> today;
};

// Totals of the phases that started at or after `since`, or an error text.
std::expected<Stats, std::string> get_stats(StatsConnection& stats, int64_t since);

// Today's totals as every view shows them: `stored`, the rows that began at
// or after `midnight`, and the `others` (the row that ran across midnight,
// the phase in progress up to now), each by its part since midnight. A
// session counts on the day it began.
Stats todays_totals(Stats stored, std::span<const PhaseSpan> others, int64_t midnight);

// Today's totals from the log with the phase in progress, if there is one,
// counted up to `now`: the one figure of the main window and the widget.
std::expected<Stats, std::string> get_todays_stats(StatsConnection& stats, int64_t midnight,
                                                   const std::optional<PhaseInProgress>& running, int64_t now);

}  // namespace calmora
