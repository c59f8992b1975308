#pragma once
// logind's word around a sleep, where there is a system bus: a delay
// inhibitor holds the sleep back until `before_sleep` has run (the phase in
// progress on disk), and is let go at once; at wake-up `after_wake` runs
// and the inhibitor is taken again.
// Without logind nothing is held back, and the ticker still notices every
// sleep from the clocks. Its callbacks run on the main context of the
// thread that made it.

#include <functional>
#include <memory>

namespace calmora {

class SleepGuard {
public:
    SleepGuard(std::function<void()> before_sleep, std::function<void()> after_wake);
    ~SleepGuard();
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace calmora
