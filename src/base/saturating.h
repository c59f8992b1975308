/*
 * Each function lets the compiler's builtin detect overflow and only then picks the limit from the
 * operands' signs.
 */
#pragma once
// Arithmetic that stops at the type's limits instead of overflowing.

#include <cstdint>
#include <limits>

namespace calmora {

template <typename T>
constexpr T sat_mul(T a, T b) {
    T out;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <typename T>
constexpr T sat_add(T a, T b) {
    T out;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // A sum overflows only when both signs agree, so b's sign is enough.
    return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <typename T>
constexpr T sat_sub(T a, T b) {
    T out;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    // For int8_t, -100 - 100 gives -128; for unsigned types, 3 - 5 gives 0.
    return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace calmora
