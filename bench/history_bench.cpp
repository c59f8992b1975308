// The history on a heavy log: 180 days of 2,000 phases each (360,000 rows).
// 180 local days read from the quarter-hour sums, beside the same days
// summed from the rows themselves (what the sums save); and
// `calmora --export-csv` of the whole log.
// Run: history_bench [runs] [data-home]; with a data home, the log is left
// there (in com.calmora.app/calmora.db) for bench/history_view_bench.sh.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/history.h"

namespace calmora {
namespace {

constexpr int kDays = 180;
constexpr int kPhasesPerDay = 2000;
constexpr int64_t kDay = 86'400;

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
    const int64_t step = kDay / kPhasesPerDay;
    for (int64_t day = 0; day < kDays; ++day) {
        for (int64_t i = 0; i < kPhasesPerDay; ++i) {
            const int64_t started = first + day * kDay + i * step;
            if (!log->log_phase(names[i % 3], started, started + step)) std::abort();
        }
    }
    if (!log->exec("COMMIT")) std::abort();
    return path.string();
}

// The median of `runs` asks, in milliseconds.
double median_ms(PhaseLog& log, const std::vector<int64_t>& boundaries, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto totals = totals_between(log, boundaries);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!totals || totals->size() != boundaries.size() - 1 || (*totals)[0].active_sessions == 0) std::abort();
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

}  // namespace
}  // namespace calmora

int main(int argc, char** argv) {
    using namespace calmora;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const auto build_start = std::chrono::steady_clock::now();
    const bool keep = argc > 2;
    const auto data_home = keep ? std::filesystem::path(argv[2])
                                : std::filesystem::temp_directory_path() / ("calmora-history-" + std::to_string(getpid()));
    const int64_t first = first_midnight();
    const std::string path = make_log(data_home, first);
    std::printf("log: %d rows in %.1f s\n", kDays * kPhasesPerDay,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count());
    auto log = PhaseLog::open(path);
    if (!log) return 1;
    std::vector<int64_t> midnights, off_quarters;
    for (int day = 0; day <= kDays; ++day) {
        midnights.push_back(first + day * kDay);
        off_quarters.push_back(first + day * kDay + 1);
    }
    std::printf("180 days from the quarter-hour sums: %.2f ms (median of %d)\n", median_ms(*log, midnights, runs),
                runs);
    std::printf("180 days summed from the rows:       %.2f ms (median of %d)\n",
                median_ms(*log, off_quarters, runs), runs);

    const std::string command =
        "XDG_DATA_HOME='" + data_home.string() + "' '" CALMORA_EXECUTABLE "' --export-csv > /dev/null";
    const auto export_start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    std::printf("calmora --export-csv:                %.2f s (status %d)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - export_start).count(), status);
    if (!keep) std::filesystem::remove_all(data_home);
}
