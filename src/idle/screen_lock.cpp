/*
 * Keeps one bit per source under a mutex and treats the screen as locked while any bit is set. The
 * lock time is taken when the first bit appears and stays put until all are clear.
 */
#include "idle/screen_lock.h"

#include "base/log.h"

namespace calmora {

const char* lock_source_name(LockSource source) {
    switch (source) {
        case LockSource::Logind: return "logind";
        case LockSource::GnomeScreenSaver: return "org.gnome.ScreenSaver";
        case LockSource::FreedesktopScreenSaver: return "org.freedesktop.ScreenSaver";
    }
    return "?";
}

namespace {

uint64_t whole_seconds(int64_t from_ns, int64_t to_ns) {
    // Rounds down, and gives 0 when the end is not after the start, so the unsigned result cannot
    // wrap.
    return to_ns > from_ns ? static_cast<uint64_t>((to_ns - from_ns) / 1'000'000'000) : 0;
}

}  // namespace

void ScreenLock::set(LockSource source, bool locked, int64_t boot_ns) {
    std::lock_guard lock(mutex_);
    const bool was_locked = locked_by_.any();
    locked_by_.set(static_cast<size_t>(source), locked);
    if (!was_locked && locked_by_.any()) {
        // A second source does not restart the count: locked at 100 s by one and at 101 s by
        // another, a query at 160.9 s gives 60.
        since_ns_ = boot_ns;
        logf("lock: the screen is locked ({}) — input on the lock screen does not end a break",
             lock_source_name(source));
    } else if (was_locked && locked_by_.none()) {
        logf("lock: the screen is unlocked ({}) after {}s", lock_source_name(source),
             whole_seconds(since_ns_, boot_ns));
    }
}

std::optional<uint64_t> ScreenLock::seconds_locked(int64_t boot_ns) const {
    std::lock_guard lock(mutex_);
    if (locked_by_.none()) return std::nullopt;
    return whole_seconds(since_ns_, boot_ns);
}

}  // namespace calmora
