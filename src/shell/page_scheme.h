#pragma once
// Serves the pages built into the program under calmora://app/.

#include <webkit2/webkit2.h>

#include <string>

namespace calmora {

// `frame_origin` is the product web site: the one foreign origin a page may
// embed in a frame, served to the pages as the module "site.js".
void register_page_scheme(WebKitWebContext* context, const std::string& frame_origin);

}  // namespace calmora
