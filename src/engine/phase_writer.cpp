/*
 * Drains the shared queue into the database from a thread of its own, one item at a time. The
 * thread sleeps on the queue's condition variable, stores the front item with the lock released,
 * and takes it off only once it is stored, so a failed item is simply tried again. The `writing`
 * flags tell the flushes which front item is in hand meanwhile. The destructor ends the thread;
 * closing the queue only leaves it idle.
 */
#include "engine/phase_writer.h"

#include "base/log.h"
#include "db/history.h"

namespace calmora {

std::expected<int64_t, std::string> store_row(PhaseLog& db, const PhaseRow& row) {
    const auto name = logical_phase_name(row.phase);
    if (row.row_id) {
        const auto ended = db.end_phase(*row.row_id, name, row.started, row.ended);
        if (!ended) return std::unexpected(ended.error());
        // False is not an error: the row is then added anew below. A real error has already
        // returned, so it never leads to a second row.
        if (*ended) return *row.row_id;
    }
    return db.log_phase(name, row.started, row.ended);
}

PhaseWriter::PhaseWriter(std::shared_ptr<PhaseQueue> phases, PhaseLog db, std::chrono::milliseconds retry_after)
    : phases_(std::move(phases)), db_(std::move(db)), retry_after_(retry_after) {
    {
        std::lock_guard lock(phases_->mutex);
        phases_->writer_running = true;
    }
    thread_ = std::thread([this] { run(); });
}

PhaseWriter::~PhaseWriter() {
    {
        std::lock_guard lock(phases_->mutex);
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep. The join comes after the lock is released, as run needs the mutex to
        // return.
        stopping_ = true;
        phases_->writer_running = false;
    }
    phases_->changed.notify_all();
    thread_.join();
}

void PhaseWriter::run() {
    auto& shared = *phases_;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        // Once closed, what is left belongs to the exit flush.
        shared.changed.wait(lock, [&] {
            return stopping_ || (!shared.closed && (!shared.unwritten.empty() || !shared.events.empty()));
        });
        if (stopping_) return;
        // Events wait until no phase is queued, so a phase that keeps failing holds them back too.
        const bool stored = shared.unwritten.empty() ? store_front_event(lock) : store_front_row(lock);
        if (stored) {
            if (std::exchange(failing_, false)) emit_log("phase log writable again — writing the kept phases");
            continue;
        }
        failing_ = true;
        // Only stopping cuts this wait short; a newly queued row does not bring the retry forward.
        shared.changed.wait_for(lock, retry_after_, [&] { return stopping_; });
    }
}

// Each stores the front of its queue outside the lock and takes it off once
// stored; a failure is said once per spell.
bool PhaseWriter::store_front_row(std::unique_lock<std::mutex>& lock) {
    auto& shared = *phases_;
    // A copy, as the lock is released during the write. While `writing` is set the exit flush
    // leaves the front row in place, so the pop below removes this same row.
    const PhaseRow row = shared.unwritten.front();
    shared.writing = true;
    lock.unlock();
    const auto written = store_row(db_, row);
    lock.lock();
    shared.writing = false;
    // Wakes a flush waiting for the flag, but the lock is held until the row is popped, so the
    // flush cannot find a stored row still queued.
    shared.changed.notify_all();
    if (written) {
        shared.unwritten.pop_front();
        ++shared.written;
    } else if (!failing_) {
        logf("failed to log phase: {}", written.error());
    }
    return written.has_value();
}

bool PhaseWriter::store_front_event(std::unique_lock<std::mutex>& lock) {
    auto& shared = *phases_;
    const BreakWindowEvent event = shared.events.front();
    // Same handover as for a row, with a flag of its own; `written` counts phase rows, not events.
    shared.writing_event = true;
    lock.unlock();
    const auto written = log_event(db_, event);
    lock.lock();
    shared.writing_event = false;
    shared.changed.notify_all();
    if (written) {
        shared.events.pop_front();
    } else if (!failing_) {
        logf("failed to log break-window event: {}", written.error());
    }
    return written.has_value();
}

}  // namespace calmora
