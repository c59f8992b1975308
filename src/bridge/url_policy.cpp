/*
 * Two checks on the text of a URL, made without parsing the whole of it: one compares the scheme
 * with a short list, the other compares the beginning with an origin.
 */
#include "bridge/url_policy.h"

#include <algorithm>
#include <array>

#include "base/control_chars.h"

namespace calmora {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool url_allowed(std::string_view url) {
    const auto colon = url.find(':');
    // No valid URL holds a raw control character, and an opener may cut or
    // misread the text at one.
    if (colon == std::string_view::npos || colon == 0 || has_control_char(url)) return false;
    const auto scheme = url.substr(0, colon);
    // A scheme starts with a letter and holds no slash, so a relative reference such as "/a:b"
    // fails here although it has a colon.
    if (!is_ascii_letter(scheme.front()) || !std::ranges::all_of(scheme, is_scheme_char)) return false;
    constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
    return std::ranges::any_of(kAllowed, [&](std::string_view allowed) {
        return std::ranges::equal(scheme, allowed, [](char a, char b) { return ascii_lower(a) == b; });
    });
}

bool on_origin(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin)) return false;
    const auto rest = url.substr(origin.size());
    // The origin must end where a path, query or fragment begins. A rest such as "2/x" or ":80/x"
    // belongs to a longer host or a port, and is refused.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace calmora
