#pragma once
// The rows of the phase log as any SQLite client reads them.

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

}  // namespace calmora::test
