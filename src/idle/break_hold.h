#pragma once
// What holds the break window back, as the desktop's watchers hear it: a
// full-screen window (a presentation, a call, a film) or Do Not Disturb.
// Each source is logged once when it starts and ends holding. Thread-safe.

#include <bitset>
#include <mutex>
#include <optional>

namespace calmora {

enum class HoldSource { FullScreen, GnomeDoNotDisturb, NotificationsInhibited };

// How the log names a source: "full screen", "Do Not Disturb", …
const char* hold_source_name(HoldSource source);

class BreakHold {
public:
    // What one source says now.
    void set(HoldSource source, bool holding);

    // The first source holding now; nothing when none is.
    std::optional<HoldSource> holding() const;

private:
    mutable std::mutex mutex_;
    std::bitset<3> by_;
};

}  // namespace calmora
