#pragma once
// The cell a Wayland idle source's dispatch thread writes and the ticker
// thread reads: when the compositor last reported the person idle, and
// whether the connection that told it has ended.

#include <cstdint>
#include <mutex>
#include <optional>

#include "idle/idle_source.h"

namespace calmora {

class IdleSince {
public:
    void idled(MonotonicInstant now);
    void resumed();
    // The connection has ended: the instant is stale from now on.
    void lose();

    // Nothing once lost; otherwise wayland_idle_seconds from the instant.
    std::optional<uint64_t> idle_seconds(MonotonicInstant now);
    bool lost();

private:
    std::mutex mutex_;
    std::optional<MonotonicInstant> instant_;  // empty while active
    bool lost_ = false;
};

// 0 while active; from the idle instant on, whole elapsed seconds + 1 (the
// 1 stands for the sources' one-second timeout).
uint64_t wayland_idle_seconds(std::optional<MonotonicInstant> since, MonotonicInstant now);

}  // namespace calmora
