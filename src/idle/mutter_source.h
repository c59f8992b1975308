#pragma once
// Idle time from GNOME's compositor: org.gnome.Mutter.IdleMonitor.GetIdletime
// on the session bus, one call per reading over a connection kept open.

#include <gio/gio.h>

#include <cstdint>
#include <optional>

#include "idle/idle_handles.h"

namespace calmora {

// One GetIdletime call; whole seconds, or nothing when the call fails or the
// reply is not one unsigned 64-bit number. Logs nothing.
std::optional<uint64_t> query_mutter(GDBusConnection* bus);

class MutterSource {
public:
    // Logs one line on failure.
    static std::optional<MutterSource> probe();

    uint64_t idle_seconds() { return query_mutter(bus_.get()).value_or(0); }

private:
    explicit MutterSource(BusConnection bus) : bus_(std::move(bus)) {}

    BusConnection bus_;
};

}  // namespace calmora
