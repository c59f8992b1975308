/*
 * Adds up seconds and sessions per phase and works out today's totals. get_todays_stats keeps the
 * log's part in `today` and reads it again only when the log's version, the midnight or the
 * excepted row differs. The row that ran across midnight and the phase in progress are then added
 * by todays_totals on each call, so an unchanged log costs just the version query.
 */
#include "db/stats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "base/saturating.h"
#include "db/logical_phase.h"

namespace calmora {

void Stats::add(std::string_view name, int64_t secs, int64_t rows) {
    // A name that is no known phase is left out without an error.
    if (const auto phase = logical_phase_named(name)) add(*phase, secs, rows);
}

void Stats::add(LogicalPhase phase, int64_t secs, int64_t rows) {
    switch (phase) {
        case LogicalPhase::Active:
            active_secs = sat_add(active_secs, secs);
            active_sessions = sat_add(active_sessions, rows);
            break;
        case LogicalPhase::Overtime: overtime_secs = sat_add(overtime_secs, secs); break;
        case LogicalPhase::Break: break_secs = sat_add(break_secs, secs); break;
    }
}

std::string Stats::to_json() const {
    // The ordered kind keeps the keys in the order they are set here.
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

Stats todays_totals(Stats stored, std::span<const PhaseSpan> others, int64_t midnight) {
    for (const auto& span : others) {
        // With midnight at 1000, a span from 900 to 1300 adds 300 seconds and no session; one that
        // ended at 1000 or earlier adds nothing.
        const int64_t from = std::max(span.started, midnight);
        if (span.ended <= from) continue;
        stored.add(span.phase, sat_sub(span.ended, from), span.started >= midnight ? 1 : 0);
    }
    return stored;
}

std::expected<Stats, std::string> get_todays_stats(StatsConnection& stats, int64_t midnight,
                                                   const std::optional<PhaseInProgress>& running, int64_t now) {
    // A phase in progress whose row was written ahead of a sleep is counted
    // as in progress, not twice.
    const auto except = running ? running->row_id : std::nullopt;
    std::lock_guard lock(stats.mutex);
    if (!stats.db) return std::unexpected("stats database unavailable");
    // Read before the totals: if another process writes in between, the totals are kept under the
    // older version and the next call reads them again.
    auto version = stats.db->version();
    if (!version) return std::unexpected(version.error());
    auto& today = stats.today;
    if (!today || today->version != *version || today->midnight != midnight || today->except != except) {
        auto stored = stats.db->totals_since(midnight, except);
        if (!stored) return stored;
        auto across = stats.db->last_started_before(midnight, except);
        if (!across) return std::unexpected(across.error());
        today = StatsConnection::StoredToday{*version, midnight, except, *stored, *across};
    }
    std::vector<PhaseSpan> others;
    if (today->across) others.push_back(*today->across);
    // Not kept in `today`, since its end moves with `now`.
    if (running) others.push_back({running->phase, running->started, now});
    return todays_totals(today->stored, others, midnight);
}

}  // namespace calmora
