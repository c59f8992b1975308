// The history on a heavy log: 180 days of 2,000 phases each (360,000 rows),
// or as many a day as asked (11,112 make 2,000,000 rows). 180 local days and
// spans off the quarters of an hour (the whole log in one span, the totals
// since -2^63), each beside the same sums taken from every row (what the
// quarter-hour sums save); and `calmora --export-csv` of the whole log.
// Run: history_bench [runs] [data-home or -] [phases a day]; with a data
// home, the log is left there (in com.calmora.app/calmora.db) for
// bench/history_view_bench.sh.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "db/history.h"

namespace calmora {
namespace {

constexpr int kDays = 180;
constexpr int64_t kDay = 86'400;
int64_t phases_per_day = 2000;

// The midnight (UTC) 179 days before today's: the log's last day is today,
// so that the program keeps all of it.
int64_t first_midnight() {
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    return (now / kDay - (kDays - 1)) * kDay;
}

// The log in a data folder of its own, under `data_home`, from `first` on.
std::string make_log(const std::filesystem::path& data_home, int64_t first) {
    const auto path = data_home / "com.calmora.app" / "calmora.db";
    std::filesystem::create_directories(path.parent_path());
    auto log = PhaseLog::open(path.string());
    if (!log || !log->exec("BEGIN")) std::abort();
    const char* names[] = {"active", "overtime", "break"};
    const int64_t step = kDay / phases_per_day;
    for (int64_t day = 0; day < kDays; ++day) {
        for (int64_t i = 0; i < phases_per_day; ++i) {
            const int64_t started = first + day * kDay + i * step;
            if (!log->log_phase(names[i % 3], started, started + step)) std::abort();
        }
    }
    if (!log->exec("COMMIT")) std::abort();
    return path.string();
}

// The median of `runs` calls of `ask`, in milliseconds.
template <typename Ask>
double median_ms(Ask ask, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ask();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

double totals_ms(PhaseLog& log, const std::vector<int64_t>& boundaries, int runs) {
    return median_ms(
        [&] {
            const auto totals = totals_between(log, boundaries);
            if (!totals || totals->size() != boundaries.size() - 1 || (*totals)[0].active_sessions == 0) std::abort();
        },
        runs);
}

// The same spans summed from every row, as the log did before it read the
// quarter-hour sums wherever a span covers them.
double rows_ms(PhaseLog& log, const std::vector<int64_t>& boundaries, int runs) {
    auto stmt = log.prepare(
        "SELECT phase, SUM(duration), COUNT(*) FROM phases WHERE started >= ?1 AND started < ?2 GROUP BY phase");
    if (!stmt) std::abort();
    return median_ms(
        [&] {
            for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
                sqlite3_reset(stmt->get());
                sqlite3_bind_int64(stmt->get(), 1, boundaries[i]);
                sqlite3_bind_int64(stmt->get(), 2, boundaries[i + 1]);
                while (sqlite3_step(stmt->get()) == SQLITE_ROW) {
                }
            }
        },
        runs);
}

void print(const char* what, double ms, double rows_ms, int runs) {
    std::printf("%-44s %8.2f ms   from every row: %8.2f ms (medians of %d)\n", what, ms, rows_ms, runs);
}

}  // namespace
}  // namespace calmora

int main(int argc, char** argv) {
    using namespace calmora;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const bool keep = argc > 2 && std::string(argv[2]) != "-";
    if (argc > 3) phases_per_day = std::clamp<int64_t>(std::atoll(argv[3]), 3, kDay);
    const auto build_start = std::chrono::steady_clock::now();
    const auto data_home = keep ? std::filesystem::path(argv[2])
                                : std::filesystem::temp_directory_path() / ("calmora-history-" + std::to_string(getpid()));
    const int64_t first = first_midnight();
    const std::string path = make_log(data_home, first);
    std::printf("log: %lld rows in %.1f s\n", static_cast<long long>(kDays * phases_per_day),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count());
    auto log = PhaseLog::open(path);
    if (!log) return 1;
    std::vector<int64_t> midnights, off_quarters;
    for (int day = 0; day <= kDays; ++day) {
        midnights.push_back(first + day * kDay);
        off_quarters.push_back(first + day * kDay + 1);
    }
    print("180 days, at midnight:", totals_ms(*log, midnights, runs), rows_ms(*log, midnights, runs), runs);
    print("180 days, a second past midnight:", totals_ms(*log, off_quarters, runs), rows_ms(*log, off_quarters, runs),
          runs);
    const std::vector<int64_t> whole{first + 1, first + kDays * kDay};
    print("the whole log in one span off the quarters:", totals_ms(*log, whole, runs), rows_ms(*log, whole, runs),
          runs);
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    const double since_ms = median_ms(
        [&] {
            if (!log->totals_since(kMin)) std::abort();
        },
        runs);
    print("totals since -2^63 (get_stats):", since_ms, rows_ms(*log, {kMin, kMax}, runs), runs);

    const std::string command =
        "XDG_DATA_HOME='" + data_home.string() + "' '" CALMORA_EXECUTABLE "' --export-csv > /dev/null";
    const auto export_start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    std::printf("calmora --export-csv:                %.2f s (status %d)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - export_start).count(), status);
    if (!keep) std::filesystem::remove_all(data_home);
}
