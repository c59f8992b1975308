// How far the timer's counted seconds fall behind the clock when the idle
// service answers slowly: the ticker thread as it is (a tick on each whole
// second of the monotonic clock) beside the loop it replaced (a tick, then
// a one-second sleep), both reading a fake GNOME IdleMonitor on a private
// session bus that answers every call after a delay.
// Run: build/bench/tick_drift [seconds=600] [answer delay ms=300]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/ticker_thread.h"
#include "idle/fake_mutter.h"
#include "idle/mutter_source.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"

namespace calmora {
namespace {

using Seconds = std::chrono::duration<double>;
constexpr uint64_t kSession = 24 * 60 * 60;  // long enough never to run out

struct NoWindows : TickerWindows {
    void show_alert() override {}
    void show_unsupported() override {}
    bool window_exists(std::string_view) override { return false; }
    void emit_tick(const std::string&, LogicalPhase) override {}
    void heads_up() override {}
    void eye_break(uint64_t) override {}
    void show_status(const TrayStatus&) override {}
};

std::shared_ptr<SharedTimer> session_timer() {
    auto timer = std::make_shared<SharedTimer>();
    timer->state.remaining = timer->state.active_secs = kSession;
    timer->state.idle_threshold = kSession;
    return timer;
}

uint64_t counted(SharedTimer& timer) {
    std::lock_guard lock(timer.mutex);
    return kSession - timer.state.remaining;
}

// The loop before ticks kept to whole seconds.
void tick_then_sleep(std::stop_token stop, std::shared_ptr<SharedTimer> timer) {
    auto source = MutterSource::probe();
    if (!source) std::abort();
    NoWindows windows;
    PhaseTicker ticker(windows, timer, std::make_shared<PhaseQueue>(), [] { return int64_t{0}; }, read_boot_clocks);
    while (!stop.stop_requested()) {
        ticker.tick(source->idle_seconds().value_or(0));  // only the timing is measured
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace
}  // namespace calmora

int main(int argc, char** argv) {
    using namespace calmora;
    const auto run_for = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 600);
    const auto delay = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 300);
    test::SessionBus bus;
    test::ScopedEnv env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address()).unset("WAYLAND_DISPLAY").unset("DISPLAY");
    test::FakeMutter mutter(bus.address());
    mutter.answer_after(delay);

    auto steady = session_timer();
    auto baseline = session_timer();
    {
        TickerThread ticker(std::make_shared<NoWindows>(), steady, std::make_shared<PhaseQueue>(),
                            std::unexpected("not stored in a benchmark"), std::make_shared<ScreenLock>());
        std::jthread old_loop(tick_then_sleep, baseline);
        // Measured from a few seconds in, once both loops tick: the probes take their own time.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto start = std::chrono::steady_clock::now();
        const auto steady_at_start = counted(*steady);
        const auto baseline_at_start = counted(*baseline);
        std::this_thread::sleep_until(start + run_for);
        const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
        const auto now_counted = counted(*steady) - steady_at_start;
        const auto old_counted = counted(*baseline) - baseline_at_start;
        std::printf("%.1f s of wall clock, idle service answering after %lld ms\n", elapsed,
                    static_cast<long long>(delay.count()));
        std::printf("%-28s %10s %10s\n", "loop", "counted", "behind");
        std::printf("%-28s %10llu %9.1fs\n", "whole monotonic seconds", static_cast<unsigned long long>(now_counted),
                    elapsed - static_cast<double>(now_counted));
        std::printf("%-28s %10llu %9.1fs\n", "tick, then sleep 1 s", static_cast<unsigned long long>(old_counted),
                    elapsed - static_cast<double>(old_counted));
    }
    return 0;
}
