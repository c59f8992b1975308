#pragma once

#include <algorithm>
#include <string_view>

namespace calmora {

// True when `s` holds an ASCII control character (below 0x20, or DEL).
inline bool has_control_char(std::string_view s) {
    return std::ranges::any_of(s, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace calmora
