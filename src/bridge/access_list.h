#pragma once
// Which plugin operations the program's pages may call. Every grant applies
// to the windows "main", "alert" and "unsupported" and to no other window;
// anything not listed (setting a window's size, position, title or
// always-on-top from a page, for instance) is refused.

#include <string_view>

namespace calmora {

bool access_allows(std::string_view window_label, std::string_view plugin, std::string_view operation);

}  // namespace calmora
