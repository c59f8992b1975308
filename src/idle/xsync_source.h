#pragma once
// Idle time from the X server's SYNC extension: the IDLETIME system counter,
// one QueryCounter round trip per reading over a connection kept open.

#include <xcb/sync.h>

#include <cstdint>
#include <optional>
#include <span>

#include "idle/idle_handles.h"

namespace calmora {

// Walks the counter list of a ListSystemCounters reply (the bytes after its
// 32-byte header) and returns the first counter named exactly "IDLETIME".
// An entry that would reach past the end ends the walk: no counter.
std::optional<xcb_sync_counter_t> find_idletime_counter(std::span<const uint8_t> entries, uint32_t count);

// A SYNC 64-bit counter value in milliseconds as whole seconds; 0 when not
// positive.
uint64_t idletime_seconds(xcb_sync_int64_t value);

class XSyncSource {
public:
    // Logs one line on failure, except when a request cannot be sent.
    static std::optional<XSyncSource> probe();

    // Nothing when the query fails; always, once the server is gone.
    std::optional<uint64_t> idle_seconds();

private:
    XSyncSource(XcbConnection connection, xcb_sync_counter_t counter)
        : connection_(std::move(connection)), counter_(counter) {}

    XcbConnection connection_;
    xcb_sync_counter_t counter_;
};

}  // namespace calmora
