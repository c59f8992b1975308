#pragma once
// Idle time from the compositor's org_kde_kwin_idle timeout: the older
// protocol, which sway 1.7 offers instead of ext-idle-notify (Wayfire 0.7
// and KWin 5 speak it too). Works like WaylandSource: a dispatch thread,
// started by the probe and never joined, owns the connection and turns
// `idle` / `resumed` into the IdleSince cell; once the connection ends
// readings fail and the detector probes again.

#include <cstdint>
#include <memory>
#include <optional>

#include "idle/idle_since.h"

namespace calmora {

class KdeIdleSource {
public:
    // Logs one line on failure, and the "available" line on success.
    static std::optional<KdeIdleSource> probe();

    // Nothing once the connection has ended.
    std::optional<uint64_t> idle_seconds();
    // The compositor connection has ended; no reading will come any more.
    bool lost();

private:
    explicit KdeIdleSource(std::shared_ptr<IdleSince> idle_since) : idle_since_(std::move(idle_since)) {}

    std::shared_ptr<IdleSince> idle_since_;
};

}  // namespace calmora
