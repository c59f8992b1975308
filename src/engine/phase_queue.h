#pragma once
// The logical phase in progress and when it began, and the finished phases
// not yet in the database, shared by the ticker, the phase writer and the
// flushes. Once the exit flush has closed it, nobody writes a row from it
// again.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "db/break_window_event.h"
#include "db/logical_phase.h"
#include "db/phase_span.h"

namespace calmora {

struct PhaseRow {
    LogicalPhase phase = LogicalPhase::Active;
    int64_t started = 0;
    int64_t ended = 0;
    std::optional<int64_t> row_id;
};

struct PhaseQueue {
    std::mutex mutex;
    PhaseInProgress current;
    bool closed = false;
    // Oldest first. The writer leaves a row here until it is written, and
    // marks the front row while it writes it outside the lock.
    std::deque<PhaseRow> unwritten;
    bool writing = false;
    // Break-window events not yet stored, oldest first; the writer marks
    // the front one while it stores it.
    std::deque<BreakWindowEvent> events;
    bool writing_event = false;
    bool writer_running = false;
    uint64_t written = 0;  // rows the writer has stored so far
    std::condition_variable changed;
};

}  // namespace calmora
