/*
 * Fills a phase log with five rows a day for the last 180 days, leaving out one day in seven, all
 * inside one transaction.
 */
#include "app/sample_log.h"

#include <ctime>

#include "db/phase_log.h"

namespace calmora::test {

int64_t local_midnight(int days_ago) {
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    // May fall to zero or below; mktime carries that into earlier months and years.
    day.tm_mday -= days_ago;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    // Makes mktime work out whether summer time held on that day, not today.
    day.tm_isdst = -1;
    return std::mktime(&day);
}

bool write_half_year(const std::filesystem::path& database) {
    auto log = PhaseLog::open(database.string());
    if (!log || !log->exec("BEGIN")) return false;
    for (int days_ago = 0; days_ago < 180; ++days_ago) {
        // Skips days 5, 12, 19 and so on; today, day 0, is written.
        if (days_ago % 7 == 5) continue;
        const int64_t nine = local_midnight(days_ago) + 9 * 3600;
        const bool written = log->log_phase("active", nine, nine + 2700) &&
                             log->log_phase("overtime", nine + 2700, nine + 3000) &&
                             log->log_phase("break", nine + 3000, nine + 3600) &&
                             log->log_phase("active", nine + 3600, nine + 6000 + days_ago) &&
                             log->log_phase("break", nine + 6000 + days_ago, nine + 6600);
        if (!written) return false;
    }
    return log->exec("COMMIT");
}

}  // namespace calmora::test
