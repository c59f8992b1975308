#pragma once
// The one interface every idle source offers to the detector.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>

namespace calmora {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Whole seconds since the last keyboard or mouse input, or nothing when the
// reading failed: a failed reading is no news of input. Never logs.
template <typename T>
concept IdleSource = std::movable<T> && requires(T source) {
    { source.idle_seconds() } -> std::same_as<std::optional<uint64_t>>;
};

}  // namespace calmora
