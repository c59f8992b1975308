/*
 * Stores the unfinished phase when the program exits, holding the cursor's mutex from the first
 * check to the write.
 */
#include "lib/exit_flush.h"

#include "base/log.h"
#include "db/db.h"

namespace calmora {

void flush_final_phase(SharedCursor& shared, const std::expected<std::filesystem::path, std::string>& data_dir,
                       int64_t now) {
    std::lock_guard lock(shared.mutex);
    if (shared.closed) return;
    // Set before the checks below, so the cursor stays closed even when nothing can be written.
    shared.closed = true;
    const auto& cursor = shared.cursor;
    // A phase without a positive length gets no row.
    if (now <= cursor.started) return;
    if (!data_dir) {
        logf("exit flush: no app data dir ({})", data_dir.error());
        return;
    }
    auto db = Db::open((*data_dir / "calmora.db").string());
    if (!db) {
        logf("exit flush: DB open failed: {}", db.error());
        return;
    }
    db->log_phase(cursor.phase, cursor.started, now);
    logf("flushed final phase '{}' ({}s) on exit", cursor.phase, now - cursor.started);
}

}  // namespace calmora
