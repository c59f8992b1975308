/*
 * Writes the rows still queued, and the phase in progress, to the log as the program ends.
 * close_queue closes the queue and takes the rows out under its mutex; flush_final_phase then
 * opens its own connection and writes them in queue order, the current phase last. One deadline
 * covers both the wait for the writer and the retries. Failures are logged, not returned.
 */
#include "engine/exit_flush.h"

#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "db/phase_log.h"

namespace calmora {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Closes the queue and takes what is left to write. A row the writer has in
// hand is its own to finish; its wait for the database is short.
std::vector<PhaseRow> close_queue(PhaseQueue& shared, int64_t now, Deadline deadline,
                                   std::optional<PhaseRow>& final_row) {
    std::unique_lock lock(shared.mutex);
    // A second call finds the queue closed and gets neither rows nor a final row, so the last
    // phase is not written twice.
    if (shared.closed) return {};
    shared.closed = true;
    shared.changed.wait_until(lock, deadline, [&] { return !shared.writing; });
    // The row at the front is the one in the writer's hand, also when the wait above ran out. With
    // A, B and C queued and A being written, B and C are taken and A stays, or it could be written
    // twice.
    const auto first = shared.unwritten.begin() + (shared.writing ? 1 : 0);
    std::vector<PhaseRow> kept(first, shared.unwritten.end());
    shared.unwritten.erase(first, shared.unwritten.end());
    // A phase with no length, or a clock set back before its start, gives no final row.
    if (now > shared.current.started) final_row = PhaseRow{shared.current.phase, shared.current.started, now};
    shared.changed.notify_all();
    return kept;
}

// Tries again while the database is held by someone else, up to the deadline.
std::expected<void, std::string> write_row(PhaseLog& db, const PhaseRow& row, Deadline deadline) {
    for (;;) {
        auto written = db.log_phase(row.phase, row.started, row.ended);
        // The deadline is looked at after the attempt, so each row gets at least one try even when
        // the time is used up.
        if (written || std::chrono::steady_clock::now() >= deadline) return written;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void flush_final_phase(PhaseQueue& shared, const std::expected<std::filesystem::path, std::string>& log_path,
                       int64_t now, std::chrono::milliseconds patience) {
    const Deadline deadline = std::chrono::steady_clock::now() + patience;
    std::optional<PhaseRow> final_row;
    const auto kept = close_queue(shared, now, deadline, final_row);
    if (kept.empty() && !final_row) return;
    if (!log_path) {
        logf("exit flush: no app data dir ({})", log_path.error());
        return;
    }
    auto db = PhaseLog::open(log_path->string());
    if (!db) {
        logf("exit flush: DB open failed: {}", db.error());
        return;
    }
    for (const auto& row : kept) {
        // A row that fails is logged and the loop goes on, so it does not cost the later ones
        // their turn.
        if (auto written = write_row(*db, row, deadline); !written) {
            logf("exit flush: could not write phase '{}' ({}s) — {}", row.phase, row.ended - row.started,
                 written.error());
        }
    }
    if (!final_row) return;
    const auto seconds = final_row->ended - final_row->started;
    if (auto written = write_row(*db, *final_row, deadline); written) {
        logf("flushed final phase '{}' ({}s) on exit", final_row->phase, seconds);
    } else {
        logf("exit flush: could not write final phase '{}' ({}s) — {}", final_row->phase, seconds, written.error());
    }
}

}  // namespace calmora
