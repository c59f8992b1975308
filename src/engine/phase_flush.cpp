#include "engine/phase_flush.h"

#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "db/history.h"
#include "db/phase_log.h"
#include "engine/phase_writer.h"

namespace calmora {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

struct LeftToWrite {
    std::vector<PhaseRow> rows;
    std::vector<BreakWindowEvent> events;
    std::optional<PhaseRow> final_row;
};

// Takes the queue's items from the first one the writer has not in hand.
template <typename Item>
std::vector<Item> take(std::deque<Item>& queue, bool front_in_hand) {
    const auto first = queue.begin() + (front_in_hand && !queue.empty() ? 1 : 0);
    std::vector<Item> taken(first, queue.end());
    queue.erase(first, queue.end());
    return taken;
}

// Closes the queue and takes what is left to write. What the writer has in
// hand is its own to finish; its wait for the database is short.
LeftToWrite close_queue(PhaseQueue& shared, int64_t now, Deadline deadline) {
    std::unique_lock lock(shared.mutex);
    if (shared.closed) return {};
    shared.closed = true;
    shared.changed.wait_until(lock, deadline, [&] { return !shared.writing && !shared.writing_event; });
    LeftToWrite left{take(shared.unwritten, shared.writing), take(shared.events, shared.writing_event), std::nullopt};
    const auto& current = shared.current;
    if (now > current.started) left.final_row = PhaseRow{current.phase, current.started, now, current.row_id};
    shared.changed.notify_all();
    return left;
}

// Tries again while the database is held by someone else, up to the deadline.
template <typename Write>
auto retried(Write write, Deadline deadline) {
    for (;;) {
        auto written = write();
        if (written || std::chrono::steady_clock::now() >= deadline) return written;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::expected<int64_t, std::string> write_row(PhaseLog& db, const PhaseRow& row, Deadline deadline) {
    return retried([&] { return store_row(db, row); }, deadline);
}

}  // namespace

void flush_final_phase(PhaseQueue& shared, const std::expected<std::filesystem::path, std::string>& log_path,
                       int64_t now, std::chrono::milliseconds patience) {
    const Deadline deadline = std::chrono::steady_clock::now() + patience;
    const auto [kept, events, final_row] = close_queue(shared, now, deadline);
    if (kept.empty() && events.empty() && !final_row) return;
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
        if (auto written = write_row(*db, row, deadline); !written) {
            logf("exit flush: could not write phase '{}' ({}s) — {}", logical_phase_name(row.phase),
                 row.ended - row.started, written.error());
        }
    }
    for (const auto& event : events) {
        if (auto written = retried([&] { return log_event(*db, event); }, deadline); !written) {
            logf("exit flush: could not write break-window event '{}' — {}", event.event, written.error());
        }
    }
    if (!final_row) return;
    const auto seconds = final_row->ended - final_row->started;
    if (auto written = write_row(*db, *final_row, deadline); written) {
        logf("flushed final phase '{}' ({}s) on exit", logical_phase_name(final_row->phase), seconds);
    } else {
        logf("exit flush: could not write final phase '{}' ({}s) — {}", logical_phase_name(final_row->phase), seconds,
             written.error());
    }
}

namespace {

// Holds the queue while it writes: the writer and the ticker wait, as
// nothing they do matters more than these rows before a sleep.
void write_queue_ahead(PhaseQueue& shared, PhaseLog& db, int64_t now, Deadline deadline) {
    std::unique_lock lock(shared.mutex);
    if (shared.closed) return;
    if (!shared.changed.wait_until(lock, deadline, [&] { return !shared.writing; })) {
        emit_log("sleep: the phase writer is still busy — nothing written before the sleep");
        return;
    }
    for (; !shared.unwritten.empty(); shared.unwritten.pop_front(), ++shared.written) {
        const auto& row = shared.unwritten.front();
        if (auto written = write_row(db, row, deadline); !written) {
            logf("sleep: could not write phase '{}' before the sleep — {}", logical_phase_name(row.phase),
                 written.error());
            return;
        }
    }
    auto& current = shared.current;
    if (now <= current.started) return;
    const auto id = write_row(db, PhaseRow{current.phase, current.started, now, current.row_id}, deadline);
    if (id) {
        current.row_id = *id;
        logf("sleep: phase in progress '{}' ({}s) written before the sleep", logical_phase_name(current.phase),
             now - current.started);
    } else {
        logf("sleep: could not write the phase in progress before the sleep — {}", id.error());
    }
}

}  // namespace

void flush_before_sleep(PhaseQueue& shared, const std::expected<std::filesystem::path, std::string>& log_path,
                        int64_t now, std::chrono::milliseconds patience) {
    const Deadline deadline = std::chrono::steady_clock::now() + patience;
    if (!log_path) return;  // said at start-up: no phase is stored at all
    auto db = PhaseLog::open(log_path->string());
    if (!db) {
        logf("sleep: DB open failed before the sleep: {}", db.error());
        return;
    }
    write_queue_ahead(shared, *db, now, deadline);
    shared.changed.notify_all();
}

void take_back_after_sleep(PhaseQueue& shared, const std::expected<std::filesystem::path, std::string>& log_path,
                           std::chrono::milliseconds patience) {
    const Deadline deadline = std::chrono::steady_clock::now() + patience;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.closed || !shared.current.row_id || !log_path) return;
    }
    auto db = PhaseLog::open(log_path->string());
    if (!db) return;  // the row stays; the phase's end moves it
    std::lock_guard lock(shared.mutex);
    auto& current = shared.current;
    if (shared.closed || !current.row_id) return;
    for (;;) {
        if (db->forget_phase(*current.row_id, logical_phase_name(current.phase), current.started)) break;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    current.row_id.reset();
}

}  // namespace calmora
