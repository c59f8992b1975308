#pragma once
// Idle time from the Wayland compositor's ext-idle-notify-v1 notifications.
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

    // Since the last input; nothing once the connection has ended.
    std::optional<uint64_t> idle_seconds();
    // The same while no application keeps the screen awake: the compositor
    // restarts it while one does (idle inhibitors).
    std::optional<uint64_t> held_idle_seconds();
    // The compositor connection has ended; no reading will come any more.
    bool lost();

private:
    WaylandSource(std::shared_ptr<IdleSince> input_since, std::shared_ptr<IdleSince> held_since)
        : input_since_(std::move(input_since)), held_since_(std::move(held_since)) {}

    std::shared_ptr<IdleSince> input_since_;
    std::shared_ptr<IdleSince> held_since_;  // the same cell on version 1
};

}  // namespace calmora
