#pragma once
// The program's windows by label, the page each one shows, and the origin
// the pages are served from: both processes name windows and pages alike.

#include <array>
#include <string_view>

namespace calmora {

// The origin the program serves its pages from.
inline constexpr std::string_view kPageOrigin = "calmora://app";

// A page of the program's own origin: only these may call the core.
constexpr bool is_own_page(std::string_view page_uri) {
    return page_uri.starts_with(kPageOrigin) && page_uri.size() > kPageOrigin.size() &&
           page_uri[kPageOrigin.size()] == '/';
}

struct WindowPage {
    std::string_view label;
    std::string_view page;
};

inline constexpr std::array<WindowPage, 3> kWindowPages{{
    {"main", "index.html"},
    {"alert", "alert.html"},
    {"unsupported", "unsupported.html"},
}};

// The page a window shows; empty for a label that is none of the program's.
constexpr std::string_view page_of(std::string_view label) {
    for (const auto& window : kWindowPages) {
        if (window.label == label) return window.page;
    }
    return {};
}

}  // namespace calmora
