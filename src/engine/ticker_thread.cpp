#include "engine/ticker_thread.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "base/log.h"
#include "idle/detector.h"
#include "engine/phase_writer.h"

namespace calmora {

// A tick that fails is said once, with its reason, for each spell of
// failures, and the next tick comes all the same: a frozen timer would be
// worse than one that skipped a second.
void TickFailures::failed(const std::string& reason) {
    if (count_++ == 0) logf("tick failed: {} — ticking on", reason);
}

void TickFailures::passed() {
    if (count_ == 0) return;
    logf("ticks work again after {} failed tick(s)", count_);
    count_ = 0;
}

TickerThread::TickerThread(std::shared_ptr<TickerWindows> windows, std::shared_ptr<SharedTimer> timer,
                           std::shared_ptr<PhaseQueue> phases,
                           std::expected<std::filesystem::path, std::string> log_path,
                           std::shared_ptr<const ScreenLock> lock, std::shared_ptr<const BreakHold> hold,
                           std::shared_ptr<const ScreenHeld> held)
    : windows_(std::move(windows)),
      timer_(std::move(timer)),
      phases_(std::move(phases)),
      lock_(std::move(lock)),
      hold_(std::move(hold)),
      held_(std::move(held)) {
    // std::thread throws std::system_error when no thread can be created:
    // start-up cannot go on without the ticker.
    thread_ = std::thread([this, path = std::move(log_path)]() mutable { run(std::move(path)); });
}

TickerThread::~TickerThread() { stop(); }

void TickerThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TickerThread::sleep_until(TickSchedule::Instant due) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, due, [this] { return stopping_; });
}

uint64_t TickerThread::read_idle(Detector& detector) {
    bool count_held;
    {
        std::lock_guard lock(timer_->mutex);
        count_held = timer_->count_held;
    }
    const uint64_t idle = detector.idle_seconds(count_held);
    const auto since_held = count_held && held_ ? held_->seconds_since_held(boot_time_ns()) : std::nullopt;
    return since_held ? std::min(idle, *since_held) : idle;
}

void TickerThread::run(std::expected<std::filesystem::path, std::string> log_path) {
    try {
        tick_forever(std::move(log_path));
    } catch (const std::exception& error) {
        // A fatal error ends the timer, not the program.
        logf("ticker stopped: {}", error.what());
    }
}

void TickerThread::tick_forever(std::expected<std::filesystem::path, std::string> log_path) {
    auto detector = Detector::create();
    if (detector.kind() == Detector::Kind::NoSource) {
        emit_log("no working idle source — showing the unsupported-system notice and halting the timer");
        Snapshot halted;
        {
            std::lock_guard lock(timer_->mutex);
            timer_->state.halted = true;
            halted = snapshot(timer_->state);
        }
        windows_->show_unsupported();
        // A page already showing the timer says it has stopped.
        windows_->emit_tick(halted.to_json(), logical_phase(halted));
        return;
    }
    std::optional<PhaseWriter> writer;
    if (auto db = open_phase_log(log_path, now_unix())) writer.emplace(phases_, std::move(*db));
    PhaseTicker ticker(*windows_, timer_, phases_, now_unix, read_boot_clocks, hold_);
    TickFailures failures;
    TickSchedule schedule(std::chrono::steady_clock::now());
    while (sleep_until(schedule.next(std::chrono::steady_clock::now()))) {
        try {
            ticker.tick(read_idle(detector), lock_->seconds_locked(boot_time_ns()));
            failures.passed();
        } catch (const std::exception& error) {
            failures.failed(error.what());
        }
    }
}

}  // namespace calmora
