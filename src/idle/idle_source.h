#pragma once
// The one interface every idle source offers to the detector.

#include <concepts>
#include <cstdint>

namespace calmora {

// Whole seconds since the last keyboard or mouse input; 0 when the reading
// cannot be taken. Never logs.
template <typename T>
concept IdleSource = std::movable<T> && requires(T source) {
    { source.idle_seconds() } -> std::same_as<uint64_t>;
};

}  // namespace calmora
