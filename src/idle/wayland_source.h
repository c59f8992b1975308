#pragma once
// Idle time from the Wayland compositor's ext-idle-notify-v1 notification.
// A dispatch thread, started by the probe and never joined, owns the
// connection and turns `idled` / `resumed` into the `idle_since` cell; the
// source only reads that cell. When the connection ends the thread says so
// and marks the cell lost: readings fail from then on, and the detector
// probes again.

#include <cstdint>
#include <memory>
#include <optional>

#include "idle/idle_since.h"

namespace calmora {

class WaylandSource {
public:
    // Logs one line on failure, and the "available" line on success.
    static std::optional<WaylandSource> probe();

    // Nothing once the connection has ended.
    std::optional<uint64_t> idle_seconds();
    // The compositor connection has ended; no reading will come any more.
    bool lost();

private:
    explicit WaylandSource(std::shared_ptr<IdleSince> idle_since) : idle_since_(std::move(idle_since)) {}

    std::shared_ptr<IdleSince> idle_since_;
};

}  // namespace calmora
