#pragma once
// Which URLs the pages may hand to the desktop's URL opener.

#include <cstddef>
#include <string_view>

namespace calmora {

inline constexpr std::size_t kMaxUrlBytes = 2048;

// True only for http, https, mailto and tel URLs (the scheme in any letter
// case); http and https ones need a host and no user name. Everything else,
// including file, javascript and data URLs, relative references, text with
// control or bidi formatting characters and anything over 2 KiB, is refused.
bool url_allowed(std::string_view url);

// True when `url` is `origin` itself or an address on it: the origin
// followed by nothing, a path, a query or a fragment. "https://a.b" is not
// on "https://a.bc" nor on "https://a.b.evil".
bool on_origin(std::string_view url, std::string_view origin);

}  // namespace calmora
