/*
 * One mutex guards both the instant and the lost mark; the mark is never cleared and outranks any
 * instant.
 */
#include "idle/idle_since.h"

namespace calmora {

void IdleSince::idled(MonotonicInstant now) {
    std::lock_guard lock(mutex_);
    instant_ = now;
}

void IdleSince::resumed() {
    std::lock_guard lock(mutex_);
    instant_.reset();
}

void IdleSince::lose() {
    std::lock_guard lock(mutex_);
    lost_ = true;
}

std::optional<uint64_t> IdleSince::idle_seconds(MonotonicInstant now) {
    std::lock_guard lock(mutex_);
    if (lost_) return std::nullopt;
    return wayland_idle_seconds(instant_, now);
}

bool IdleSince::lost() {
    std::lock_guard lock(mutex_);
    return lost_;
}

uint64_t wayland_idle_seconds(std::optional<MonotonicInstant> since, MonotonicInstant now) {
    if (!since) return 0;
    // Idle since 2.7 seconds ago gives 2 + 1 = 3, and at the instant itself the answer is already
    // 1.
    return static_cast<uint64_t>(std::chrono::floor<std::chrono::seconds>(now - *since).count()) + 1;
}

}  // namespace calmora
