#pragma once
// Whether the screen is locked, and since when on the boot-time clock (a
// sleep while locked counts), as the lock screen's watchers hear it from
// the desktop. Input on a lock screen is not a person coming back.

#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>

namespace calmora {

enum class LockSource { Logind, GnomeScreenSaver, FreedesktopScreenSaver };

const char* lock_source_name(LockSource source);

class ScreenLock {
public:
    // What one source says at `boot_ns`. The screen is locked while any source says so.
    void set(LockSource source, bool locked, int64_t boot_ns);

    // Whole seconds since the screen was locked; nothing while it is not.
    std::optional<uint64_t> seconds_locked(int64_t boot_ns) const;

private:
    mutable std::mutex mutex_;
    std::bitset<3> locked_by_;
    int64_t since_ns_ = 0;
};

}  // namespace calmora
