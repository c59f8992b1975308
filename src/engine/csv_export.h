#pragma once
// The phase log as CSV, for `calmora --export-csv` and the history's
// "Export…": a header, then one line per row, oldest first. Start and end
// in local time as ISO 8601 with the offset that applied then.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "db/phase_log.h"

namespace calmora {

// "2026-12-16T09:30:00+01:00"; the bare number of seconds where the moment
// has no local time (a year beyond what the C library can show).
std::string local_iso8601(int64_t unix_secs);

// Hands the CSV to `out` in chunks of some tens of kilobytes; `out` answers
// false to stop with an error. The error is the log's or "write failed".
std::expected<void, std::string> write_csv(PhaseLog& log, const std::function<bool(std::string_view)>& out);

// Saves the CSV at `path`: written beside it first and moved into place
// once whole, so that a failed export leaves no half file.
std::expected<void, std::string> export_csv_to(PhaseLog& log, const std::filesystem::path& path);

// What `calmora --export-csv` does: the log in the data folder to standard
// output. No log yet is an empty history. Answers the exit status.
int export_csv_to_stdout();

}  // namespace calmora
