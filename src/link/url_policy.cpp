#include "link/url_policy.h"

#include <glib.h>

#include <algorithm>
#include <string>

namespace calmora {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that change how an address reads or where an opener cuts it.
bool is_hidden_char(gunichar c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Valid UTF-8 without control or bidi formatting characters.
bool is_plain_text(std::string_view text) {
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char_validated(p, text.data() + text.size() - p);
        if (c >= 0xfffffffe || is_hidden_char(c)) return false;
    }
    return true;
}

// An absolute web address with a host and no user name or password in it.
// A space is never part of one, though GLib's parser lets it into a host.
bool is_web_address(std::string_view url) {
    if (url.find(' ') != std::string_view::npos) return false;
    const std::string text(url);
    g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* host = g_uri_get_host(uri);
    return host && *host && !g_uri_get_userinfo(uri);
}

}  // namespace

bool url_allowed(std::string_view url) {
    if (url.size() > kMaxUrlBytes || !is_plain_text(url)) return false;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto scheme = url.substr(0, colon);
    if (!is_ascii_letter(scheme.front()) || !std::ranges::all_of(scheme, is_scheme_char)) return false;
    const auto is = [&](std::string_view name) {
        return std::ranges::equal(scheme, name, [](char a, char b) { return ascii_lower(a) == b; });
    };
    if (is("mailto") || is("tel")) return true;
    return (is("http") || is("https")) && is_web_address(url);
}

bool on_origin(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin)) return false;
    const auto rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace calmora
