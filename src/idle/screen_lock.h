#pragma once
// Whether the screen is locked, and since when, as the lock screen's
// watchers hear it from the desktop. Input on a lock screen is not a person
// coming back: while locked, the idle reading never falls below the time
// since the lock.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace calmora {

enum class LockSource { Logind, GnomeScreenSaver, FreedesktopScreenSaver };

const char* lock_source_name(LockSource source);

class ScreenLock {
public:
    using Instant = std::chrono::steady_clock::time_point;

    // What one source says now. The screen is locked while any source says so.
    void set(LockSource source, bool locked, Instant now);

    // Whole seconds since the screen was locked; 0 while it is not.
    uint64_t seconds_locked(Instant now) const;

private:
    mutable std::mutex mutex_;
    std::bitset<3> locked_by_;
    Instant since_{};
};

}  // namespace calmora
