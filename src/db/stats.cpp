#include "db/stats.h"

#include <nlohmann/json.hpp>

#include "base/saturating.h"
#include "db/logical_phase.h"

namespace calmora {

void Stats::add(std::string_view name, int64_t secs, int64_t rows) {
    const auto phase = logical_phase_named(name);
    if (!phase) return;
    switch (*phase) {
        case LogicalPhase::Active:
            active_secs = sat_add(active_secs, secs);
            active_sessions = sat_add(active_sessions, rows);
            break;
        case LogicalPhase::Overtime: overtime_secs = sat_add(overtime_secs, secs); break;
        case LogicalPhase::Break: break_secs = sat_add(break_secs, secs); break;
    }
}

std::string Stats::to_json() const {
    nlohmann::ordered_json j;
    j["activeSecs"] = active_secs;
    j["overtimeSecs"] = overtime_secs;
    j["breakSecs"] = break_secs;
    j["activeSessions"] = active_sessions;
    return j.dump();
}

std::expected<Stats, std::string> get_stats(StatsConnection& stats, int64_t since) {
    std::lock_guard lock(stats.mutex);
    if (!stats.db) return std::unexpected("stats database unavailable");
    return stats.db->totals_since(since);
}

}  // namespace calmora
