#pragma once
// Writes finished phases to the phase log on a thread of its own, so that a
// database held by another process never stalls the timer. A row that cannot
// be written stays queued and is tried again until it can (or the exit flush
// takes it); the failure is logged once per spell.

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <thread>

#include "db/phase_log.h"
#include "engine/phase_queue.h"

namespace calmora {

// Stores one row: moves the end of its row written ahead, or adds it.
// Answers the row's id.
std::expected<int64_t, std::string> store_row(PhaseLog& db, const PhaseRow& row);

class PhaseWriter {
public:
    PhaseWriter(std::shared_ptr<PhaseQueue> phases, PhaseLog db,
                std::chrono::milliseconds retry_after = std::chrono::seconds(2));
    ~PhaseWriter();
    PhaseWriter(const PhaseWriter&) = delete;
    PhaseWriter& operator=(const PhaseWriter&) = delete;

private:
    void run();
    bool store_front_row(std::unique_lock<std::mutex>& lock);
    bool store_front_event(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<PhaseQueue> phases_;
    PhaseLog db_;
    std::chrono::milliseconds retry_after_;
    bool stopping_ = false;  // guarded by the queue's mutex
    bool failing_ = false;  // the writer thread's own: a failure is said once per spell
    std::thread thread_;
};

}  // namespace calmora
