#pragma once
// Which URLs the pages may hand to the desktop's URL opener.

#include <string_view>

namespace calmora {

// True only for http, https, mailto and tel URLs (the scheme in any letter
// case). Everything else, including file, javascript and data URLs, relative
// references and text with control characters, is refused.
bool url_allowed(std::string_view url);

}  // namespace calmora
