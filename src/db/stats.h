#pragma once
// Today's totals for the main page, drawn from the phase log.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "db/phase_log.h"

namespace calmora {

// The statistics connection shared by the command handlers; empty when
// start-up could not open the database.
struct StatsConnection {
    std::mutex mutex;
    std::optional<PhaseLog> db;
};

// Totals of the phases that started at or after `since`, or an error text.
std::expected<Stats, std::string> get_stats(StatsConnection& stats, int64_t since);

}  // namespace calmora
