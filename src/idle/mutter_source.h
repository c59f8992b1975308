#pragma once
// Idle time from GNOME's compositor: org.gnome.Mutter.IdleMonitor.GetIdletime
// on the session bus, one call per reading over a connection kept open.

#include <gio/gio.h>

#include <cstdint>
#include <optional>

#include "idle/idle_handles.h"

namespace calmora {

// A reading must not hold up the one-second tick: a service that does not
// answer within a quarter second has failed it. The probe runs once, off the
// timer's path, and gives a service that is slow to wake longer.
inline constexpr int kReadingTimeoutMs = 250;
inline constexpr int kProbeTimeoutMs = 2000;

// One GetIdletime call; whole seconds, or nothing when the call fails, times
// out or the reply is not one unsigned 64-bit number. Logs nothing.
std::optional<uint64_t> query_mutter(GDBusConnection* bus, int timeout_ms = kReadingTimeoutMs);

class MutterSource {
public:
    // Logs one line on failure.
    static std::optional<MutterSource> probe();

    std::optional<uint64_t> idle_seconds() { return query_mutter(bus_.get()); }

private:
    explicit MutterSource(BusConnection bus) : bus_(std::move(bus)) {}

    BusConnection bus_;
};

}  // namespace calmora
