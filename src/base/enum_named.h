#pragma once
// Enums spelled out by name, for values that come as text (from a page, the
// other process or a menu).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace calmora {

// The entry of `names` spelled `name`, as its enum; nothing for none.
template <typename Enum, size_t N>
std::optional<Enum> enum_named(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace calmora
