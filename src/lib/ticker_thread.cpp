/*
 * Drives the timer from a thread of its own. That thread looks for an idle source, opens the phase
 * log if it can, then alternates between a wait and a tick. The stop flag, guarded by the mutex
 * the wait uses, is how other threads end the loop.
 */
#include "lib/ticker_thread.h"

#include <chrono>

#include "base/clock.h"
#include "base/log.h"
#include "idle/detector.h"
#include "lib/phase_writer.h"

namespace calmora {

TickerThread::TickerThread(std::shared_ptr<TickerShell> shell, std::shared_ptr<SharedTimer> timer,
                           std::shared_ptr<SharedCursor> cursor,
                           std::expected<std::filesystem::path, std::string> data_dir)
    : shell_(std::move(shell)), timer_(std::move(timer)), cursor_(std::move(cursor)) {
    // std::thread throws std::system_error when no thread can be created:
    // start-up cannot go on without the ticker.
    thread_ = std::thread([this, dir = std::move(data_dir)]() mutable { run(std::move(dir)); });
}

TickerThread::~TickerThread() { stop(); }

void TickerThread::stop() {
    {
        // Without the lock the flag could change between the waiter's check and its sleep, and the
        // wake-up would be missed.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // After the first join the thread is no longer joinable, so the destructor may follow an
    // explicit stop.
    if (thread_.joinable()) thread_.join();
}

bool TickerThread::sleep_one_second() {
    std::unique_lock lock(mutex_);
    // `wait_for` returns the flag, so a spurious wake-up neither shortens the second nor looks
    // like a stop.
    return !wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
}

void TickerThread::run(std::expected<std::filesystem::path, std::string> data_dir) {
    try {
        tick_forever(std::move(data_dir));
    } catch (const std::exception& error) {
        // A fatal error ends the timer, not the program.
        logf("ticker stopped: {}", error.what());
    }
}

void TickerThread::tick_forever(std::expected<std::filesystem::path, std::string> data_dir) {
    auto detector = Detector::create();
    if (detector.kind() == Detector::Kind::NoSource) {
        emit_log("no working idle source — showing the unsupported-system notice and halting the timer");
        shell_->show_unsupported();
        return;
    }
    std::optional<PhaseWriter> writer;
    // When the log cannot be opened `writer` stays empty and the ticks go on without it.
    if (auto db = open_phase_log(data_dir, now_unix())) writer.emplace(cursor_, std::move(*db));
    PhaseTicker ticker(*shell_, timer_, cursor_, now_unix);
    while (sleep_one_second()) ticker.tick(detector.idle_seconds());
}

}  // namespace calmora
