/*
 * Combines what several services say into one answer by keeping a bit per source under a mutex.
 * Only the change from no bit to some bit, or back, is logged, and only the change back records a
 * release time.
 */
#include "idle/screen_held.h"

#include "base/log.h"

namespace calmora {

const char* held_source_name(HeldSource source) {
    switch (source) {
        case HeldSource::GnomeSession: return "org.gnome.SessionManager";
        case HeldSource::PowerManagement: return "org.freedesktop.PowerManagement";
        case HeldSource::Logind: return "logind";
    }
    return "?";
}

void ScreenHeld::set(HeldSource source, bool held, int64_t boot_ns) {
    std::lock_guard lock(mutex_);
    const bool was_held = held_by_.any();
    held_by_.set(static_cast<size_t>(source), held);
    if (!was_held && held_by_.any()) {
        logf("held: an application keeps the screen awake ({})", held_source_name(source));
    } else if (was_held && held_by_.none()) {
        // If two sources hold and let go at 10 s and 15 s, only 15 s is stored; a query at 17.9 s
        // then gives 2.
        released_ns_ = boot_ns;
        logf("held: no application keeps the screen awake any more ({})", held_source_name(source));
    }
}

std::optional<uint64_t> ScreenHeld::seconds_since_held(int64_t boot_ns) const {
    std::lock_guard lock(mutex_);
    if (held_by_.any()) return 0;
    if (!released_ns_) return std::nullopt;
    // A time before the release gives 0, as a negative difference would become a huge unsigned
    // number.
    return boot_ns > *released_ns_ ? static_cast<uint64_t>((boot_ns - *released_ns_) / 1'000'000'000) : 0;
}

}  // namespace calmora
