#pragma once
// Whether an application keeps the screen awake (a film, a call, a
// presentation), as the desktop's services tell it, and since when it no
// longer does, on the boot-time clock (a sleep counts). Time the screen is
// kept awake is screen time: the idle reading never exceeds the time since
// the hold ended. Thread-safe.

#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>

namespace calmora {

enum class HeldSource { GnomeSession, PowerManagement, Logind };

// How the log names a source: "org.gnome.SessionManager", …
const char* held_source_name(HeldSource source);

class ScreenHeld {
public:
    // What one source says at `boot_ns`. The screen is held while any source says so.
    void set(HeldSource source, bool held, int64_t boot_ns);

    // Whole seconds since the screen was last kept awake: 0 while it is,
    // nothing when it has not been since the program started.
    std::optional<uint64_t> seconds_since_held(int64_t boot_ns) const;

private:
    mutable std::mutex mutex_;
    std::bitset<3> held_by_;
    std::optional<int64_t> released_ns_;
};

}  // namespace calmora
