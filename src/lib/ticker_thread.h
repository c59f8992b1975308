#pragma once
// The ticker thread: probes the idle sources, opens its phase log, then
// ticks once a second until stopped. `stop` wakes it and waits for it, so
// that nothing it does can outlive the shell it talks to.

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/ticker.h"

namespace calmora {

class TickerThread {
public:
    TickerThread(std::shared_ptr<TickerShell> shell, std::shared_ptr<SharedTimer> timer,
                 std::shared_ptr<SharedCursor> cursor, std::expected<std::filesystem::path, std::string> data_dir);
    ~TickerThread();
    TickerThread(const TickerThread&) = delete;
    TickerThread& operator=(const TickerThread&) = delete;

    void stop();

private:
    void run(std::expected<std::filesystem::path, std::string> data_dir);
    void tick_forever(std::expected<std::filesystem::path, std::string> data_dir);
    // False when stopped during the wait.
    bool sleep_one_second();

    std::shared_ptr<TickerShell> shell_;
    std::shared_ptr<SharedTimer> timer_;
    std::shared_ptr<SharedCursor> cursor_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace calmora
