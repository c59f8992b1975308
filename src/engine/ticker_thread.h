#pragma once
// The ticker thread: probes the idle sources, opens its phase log, then
// ticks on whole seconds of the monotonic clock until stopped, with the
// idle reading and what the lock screen's watchers heard. `stop` wakes
// it and waits for it, so that nothing it does can outlive the windows it
// talks to.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/tick_schedule.h"
#include "engine/ticker.h"
#include "idle/break_hold.h"
#include "idle/screen_held.h"
#include "idle/screen_lock.h"

namespace calmora {

class Detector;

// A spell of failed ticks, said once when it begins and once when it ends.
class TickFailures {
public:
    void failed(const std::string& reason);
    void passed();

private:
    uint64_t count_ = 0;
};

class TickerThread {
public:
    TickerThread(std::shared_ptr<TickerWindows> windows, std::shared_ptr<SharedTimer> timer,
                 std::shared_ptr<PhaseQueue> phases, std::expected<std::filesystem::path, std::string> log_path,
                 std::shared_ptr<const ScreenLock> lock, std::shared_ptr<const BreakHold> hold = nullptr,
                 std::shared_ptr<const ScreenHeld> held = nullptr);
    ~TickerThread();
    TickerThread(const TickerThread&) = delete;
    TickerThread& operator=(const TickerThread&) = delete;

    void stop();

private:
    void run(std::expected<std::filesystem::path, std::string> log_path);
    void tick_forever(std::expected<std::filesystem::path, std::string> log_path);
    // False when stopped during the wait.
    bool sleep_until(TickSchedule::Instant due);
    // The idle reading, with the time the screen was kept awake counted as
    // screen time when the person wants it so.
    uint64_t read_idle(Detector& detector);

    std::shared_ptr<TickerWindows> windows_;
    std::shared_ptr<SharedTimer> timer_;
    std::shared_ptr<PhaseQueue> phases_;
    std::shared_ptr<const ScreenLock> lock_;
    std::shared_ptr<const BreakHold> hold_;
    std::shared_ptr<const ScreenHeld> held_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace calmora
