/*
 * Keeps one bit per hold source under a mutex: `set` records and logs a change, and `holding`
 * reports the lowest bit set.
 */
#include "idle/break_hold.h"

#include "base/log.h"

namespace calmora {

const char* hold_source_name(HoldSource source) {
    switch (source) {
        case HoldSource::FullScreen: return "a full-screen window";
        case HoldSource::GnomeDoNotDisturb: return "Do Not Disturb";
        case HoldSource::NotificationsInhibited: return "the notification server's Do Not Disturb";
    }
    return "?";
}

void BreakHold::set(HoldSource source, bool holding) {
    std::lock_guard lock(mutex_);
    // The enumerator's value is the bit's index, so a fourth source needs a wider `by_`: `test(3)`
    // on three bits throws.
    const auto bit = static_cast<size_t>(source);
    if (by_.test(bit) == holding) return;
    by_.set(bit, holding);
    if (holding) logf("hold: {} — the break window waits while it lasts", hold_source_name(source));
    else logf("hold: {} has ended", hold_source_name(source));
}

std::optional<HoldSource> BreakHold::holding() const {
    std::lock_guard lock(mutex_);
    // Enum order decides: with bits 0 and 2 set, FullScreen is returned.
    for (size_t bit = 0; bit < by_.size(); ++bit) {
        if (by_.test(bit)) return static_cast<HoldSource>(bit);
    }
    return std::nullopt;
}

}  // namespace calmora
