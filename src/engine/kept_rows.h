#pragma once
// Rows the exit could not write to the phase log (a disk that is full, a
// lock held past the exit's patience), kept in a small file beside it,
// "calmora.db.unwritten", and written into the log at the next start: a
// logout on a full disk loses no phase.

#include <filesystem>
#include <vector>

#include "db/break_window_event.h"
#include "db/phase_log.h"
#include "engine/phase_queue.h"

namespace calmora {

struct KeptRows {
    std::vector<PhaseRow> phases;
    std::vector<BreakWindowEvent> events;
    bool empty() const { return phases.empty() && events.empty(); }
};

std::filesystem::path kept_rows_path(const std::filesystem::path& log_path);

// Adds the rows to those kept already; logs what it kept, or why it could not.
void keep_rows(const std::filesystem::path& log_path, const KeptRows& rows);

// Writes the kept rows into the log in one transaction and removes the file;
// a file that is not the program's own form is left as it is. Logs either way.
void write_kept_rows(PhaseLog& db, const std::filesystem::path& log_path);

}  // namespace calmora
