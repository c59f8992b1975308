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

void ScreenLock::set(LockSource source, bool locked, Instant now) {
    std::lock_guard lock(mutex_);
    const bool was_locked = locked_by_.any();
    locked_by_.set(static_cast<size_t>(source), locked);
    if (!was_locked && locked_by_.any()) {
        since_ = now;
        logf("lock: the screen is locked ({}) — input on the lock screen does not end a break",
             lock_source_name(source));
    } else if (was_locked && locked_by_.none()) {
        logf("lock: the screen is unlocked ({}) after {}s", lock_source_name(source),
             std::chrono::duration_cast<std::chrono::seconds>(now - since_).count());
    }
}

uint64_t ScreenLock::seconds_locked(Instant now) const {
    std::lock_guard lock(mutex_);
    if (locked_by_.none() || now < since_) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since_).count());
}

}  // namespace calmora
