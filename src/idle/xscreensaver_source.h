#pragma once
// Idle time from the MIT-SCREEN-SAVER extension through libXss. Each query
// opens and closes its own display, so a restarted X server is picked up.

#include <cstdint>
#include <optional>

namespace calmora {

// One complete query in whole seconds, or nothing when it fails.
std::optional<uint64_t> query_xscreensaver();

struct XScreenSaverSource {
    std::optional<uint64_t> idle_seconds() { return query_xscreensaver(); }
};

}  // namespace calmora
