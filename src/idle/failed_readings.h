#pragma once
// A failed idle reading is not input. While readings fail, the idle time
// goes on from the last good reading by the monotonic clock, which, like the
// sources' counters, stops while the computer sleeps. Each spell of failures
// is said once when it begins and once when it ends.

#include <cstdint>
#include <optional>
#include <string_view>

#include "idle/idle_source.h"

namespace calmora {

class FailedReadings {
public:
    // Until a reading works, the idle time counts from `start`.
    explicit FailedReadings(MonotonicInstant start) : read_at_(start) {}

    // The idle seconds for `reading`, taken at `now`; nothing when it failed.
    // `what_failed` names the failure in the line that begins a spell.
    uint64_t idle_seconds(std::optional<uint64_t> reading, MonotonicInstant now, std::string_view what_failed);

private:
    uint64_t last_ = 0;
    MonotonicInstant read_at_;
    uint64_t failed_ = 0;
};

}  // namespace calmora
