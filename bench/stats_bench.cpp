// Cost of today's totals on a phase log of 180 days and of one ten times
// larger; the day query reads through the `started` index, so both should
// cost the same.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "db/stats.h"

namespace calmora {
namespace {

constexpr int kPhasesPerDay = 200;
constexpr int64_t kDay = 86400;
// A fixed midnight, 1,728,000,000, so the logs hold the same times whatever day the benchmark
// runs.
constexpr int64_t kLastDay = 20000 * kDay;

std::string make_log(int days) {
    const auto path =
        std::filesystem::temp_directory_path() / ("calmora-bench-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(days) + ".db");
    std::filesystem::remove(path);
    // The file was just removed, so this open has to create the phases table that the raw
    // connection below inserts into.
    auto db = PhaseLog::open(path.string());
    if (!db) std::abort();
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    // Declared before stmt and so destroyed after it: SQLite wants statements finalized before
    // their connection closes.
    SqlitePtr conn(raw);
    // One transaction for the whole log; otherwise each of up to 360,000 inserts would commit on
    // its own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO phases (phase, started, ended, duration) VALUES (?1, ?2, ?3, ?4)", -1, &s,
                       nullptr);
    StatementPtr stmt(s);
    const char* names[] = {"active", "overtime", "break"};
    const int64_t step = kDay / kPhasesPerDay;
    for (int64_t day = 0; day < days; ++day) {
        for (int64_t i = 0; i < kPhasesPerDay; ++i) {
            // Day 0 is the newest and later days go back in time. With a step of 432 s, the 200
            // phases fill each day end to end.
            const int64_t started = kLastDay - day * kDay + i * step;
            sqlite3_bind_text(s, 1, names[i % 3], -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 2, started);
            sqlite3_bind_int64(s, 3, started + step);
            sqlite3_bind_int64(s, 4, step);
            sqlite3_step(s);
            // A stepped statement refuses new bindings until it is reset.
            sqlite3_reset(s);
        }
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    return path.string();
}

void print_plan(const std::string& path) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    SqlitePtr conn(raw);
    sqlite3_stmt* s = nullptr;
    // The parameter can stay unbound, as EXPLAIN QUERY PLAN describes the query without running
    // it; column 3 of its rows is the readable detail.
    sqlite3_prepare_v2(raw,
                       "EXPLAIN QUERY PLAN SELECT phase, COALESCE(SUM(duration), 0), COUNT(*)\n"
                       "FROM phases WHERE started >= ?1 GROUP BY phase",
                       -1, &s, nullptr);
    StatementPtr stmt(s);
    std::printf("query plan:\n");
    while (sqlite3_step(s) == SQLITE_ROW) std::printf("  %s\n", sqlite3_column_text(s, 3));
}

// Built once per size and removed at exit.
struct LogFile {
    std::string path;
    explicit LogFile(int days) : path(make_log(days)) {}
    ~LogFile() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
};

const std::string& log_file(int days) {
    // The first call builds both logs, whichever size it asks for. main makes that call through
    // print_plan, so no building falls into a timed run.
    static LogFile small(180), large(1800);
    return days == 180 ? small.path : large.path;
}

void BM_GetStatsOneDay(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    const auto& path = log_file(days);
    StatsConnection stats;
    stats.db.emplace(std::move(*PhaseLog::open(path)));
    for (auto _ : state) {
        // Counting from kLastDay takes in just the newest day: the same 200 rows in either log, 67
        // of them active.
        auto answer = get_stats(stats, kLastDay);
        if (!answer || answer->active_sessions == 0) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["rows"] = days * kPhasesPerDay;
}
BENCHMARK(BM_GetStatsOneDay)->Arg(180)->Arg(1800)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace calmora

int main(int argc, char** argv) {
    calmora::print_plan(calmora::log_file(180));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
