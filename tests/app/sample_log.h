#pragma once
// A half year of the phase log as a person might leave it, for the history.

#include <cstdint>
#include <filesystem>

namespace calmora::test {

// The local midnight `days_ago` days before today's.
int64_t local_midnight(int days_ago);

// Each day but one a week: at 09:00 a session of 45 minutes, 5 of overtime,
// a break of 10, a session of 40 minutes (and as many seconds as the day is
// old), a break to 10:50. Returns false when the log cannot be written.
bool write_half_year(const std::filesystem::path& database);

}  // namespace calmora::test
