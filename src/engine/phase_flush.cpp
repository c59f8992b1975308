#include "engine/phase_flush.h"

#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "db/history.h"
#include "db/phase_log.h"
#include "engine/kept_rows.h"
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

// Writes the rows, the last of them the final one when there is one, and
// answers those it could not write. A write-ahead log grown back on a nearly
// full disk is emptied first.
KeptRows write_rows(PhaseLog& db, const std::vector<PhaseRow>& rows, const std::vector<BreakWindowEvent>& events,
                    bool last_is_final, Deadline deadline) {
    if (auto emptied = db.checkpoint(); !emptied)
        logf("exit flush: could not checkpoint the log — {}", emptied.error());
    KeptRows unwritten;
    for (const auto& row : rows) {
        const bool final = last_is_final && &row == &rows.back();
        const auto seconds = row.ended - row.started;
        const auto name = logical_phase_name(row.phase);
        const auto written = write_row(db, row, deadline);
        if (written && final) logf("flushed final phase '{}' ({}s) on exit", name, seconds);
        if (written) continue;
        if (final) {
            logf("exit flush: could not write final phase '{}' ({}s) — {}", name, seconds, written.error());
        } else {
            logf("exit flush: could not write phase '{}' ({}s) — {}", name, seconds, written.error());
        }
        unwritten.phases.push_back(row);
    }
    for (const auto& event : events) {
        if (auto written = retried([&] { return log_event(db, event); }, deadline); !written) {
            logf("exit flush: could not write break-window event '{}' — {}", event.event, written.error());
            unwritten.events.push_back(event);
        }
    }
    return unwritten;
}

}  // namespace

void flush_final_phase(PhaseQueue& shared, const std::expected<std::filesystem::path, std::string>& log_path,
                       int64_t now, std::chrono::milliseconds patience) {
    const Deadline deadline = std::chrono::steady_clock::now() + patience;
    auto [kept, events, final_row] = close_queue(shared, now, deadline);
    if (kept.empty() && events.empty() && !final_row) return;
    if (!log_path) {
        logf("exit flush: no app data dir ({})", log_path.error());
        return;
    }
    if (final_row) kept.push_back(*final_row);
    KeptRows unwritten;
    auto db = PhaseLog::open(log_path->string());
    if (db) {
        unwritten = write_rows(*db, kept, events, final_row.has_value(), deadline);
    } else {
        logf("exit flush: DB open failed: {}", db.error());
        unwritten = {std::move(kept), std::move(events)};
    }
    if (!unwritten.empty()) keep_rows(*log_path, unwritten);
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
