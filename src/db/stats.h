#pragma once
// Today's totals for the main page, drawn from the phase log.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "db/db.h"

namespace calmora {

// The statistics connection shared by the command handlers; empty when
// start-up could not open the database.
struct StatsDb {
    std::mutex mutex;
    std::optional<Db> db;
};

// Totals of the phases that started at or after `since`, or an error text.
std::expected<Stats, std::string> get_stats(StatsDb& stats, int64_t since);

}  // namespace calmora
