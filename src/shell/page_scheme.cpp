/*
 * Answers page requests on the program's own URI scheme from resources compiled into the binary.
 * Registration builds one SchemeData, holding the security policy and a small generated module,
 * and hands it to the web context. Each request then passes through serve, which checks the
 * address, finds the bytes and replies with the policy in its headers, or ends in fail.
 */
#include "shell/page_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "link/window_pages.h"

namespace calmora {

namespace {

constexpr std::string_view kResourceRoot = "/com/calmora/app/pages/";

// The match is by case-sensitive ending. A new kind of page file needs its line here: under
// nosniff a script or stylesheet sent with the fallback type is refused.
const char* content_type(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    if (path.ends_with(".svg")) return "image/svg+xml";
    if (path.ends_with(".png")) return "image/png";
    return "application/octet-stream";
}

struct SchemeData {
    std::string policy;
    // The pages learn the product web site from this module, so that one
    // build setting decides it for the pages and the program alike.
    std::string site_module;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<SchemeData*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_page(uri)) return fail(request, "unknown page");
    std::string path(webkit_uri_scheme_request_get_path(request));
    if (path.empty() || path == "/") path = "/index.html";
    // Any ".." is refused, even inside a file name such as "a..b.js".
    if (path.find("..") != std::string::npos) return fail(request, "unknown page");
    // The root ends in a slash, so the path's leading one is dropped: "/index.html" becomes
    // "/com/calmora/app/pages/index.html".
    const std::string resource = std::string(kResourceRoot) + path.substr(1);
    // The generated module takes precedence over a resource of the same name. Its bytes are not
    // copied: they point into the SchemeData, which must outlive the reading of the stream.
    g_autoptr(GBytes) bytes =
        path == "/site.js" ? g_bytes_new_static(scheme->site_module.data(), scheme->site_module.size())
                           : g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return fail(request, "unknown page");

    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, content_type(path));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", scheme->policy.c_str());
    // With nosniff the type must be in the headers too, or scripts are refused.
    soup_message_headers_set_content_type(headers, content_type(path), nullptr);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

// The origin enters the policy as it stands, so it must be a plain origin: a space or semicolon
// would change the directives. In the module it is dumped as JSON, which quotes and escapes it
// into a valid string literal. Scripts have no directive of their own and fall under default-src,
// so inline ones do not run.
void register_page_scheme(WebKitWebContext* context, const std::string& frame_origin) {
    // Styles come from style.css and the scripts' CSSOM writes only; no page
    // submits a form or may itself be framed.
    auto* data = new SchemeData{"default-src 'self'; style-src 'self'; img-src 'self' data:; frame-src " +
                                    frame_origin +
                                    "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
                                "export const WEBSITE = " + nlohmann::json(frame_origin).dump() + ";\n"};
    // The context owns data from here on and deletes it through the last argument.
    webkit_web_context_register_uri_scheme(context, "calmora", serve, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
}

}  // namespace calmora
