#pragma once
// The rows of the phase log and of the break window's events as any SQLite
// client reads them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace calmora::test {

struct PhaseRow {
    std::string phase;
    int64_t started = 0, ended = 0, duration = 0;
};

// Every row of the phases table, oldest first; throws when the database
// cannot be read.
std::vector<PhaseRow> phase_rows(const std::filesystem::path& database);

// What happened to the break window, oldest first: each row's event only.
std::vector<std::string> break_window_events(const std::filesystem::path& database);

}  // namespace calmora::test
