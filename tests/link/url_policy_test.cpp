/*
 * Runs two tables of addresses through url_allowed and on_origin. The first decides whether an
 * address may be opened at all, by its scheme, host, user name, characters and length. The second
 * decides whether an address belongs to a given origin, where starting with the same text is not
 * enough. Both functions are called with plain strings and keep no state between rows, so rows can
 * be added in any order.
 */
#include "link/url_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace calmora {
namespace {

TEST(UrlPolicy, AllowsOnlyWebMailAndPhoneSchemes) {
    const struct {
        // A std::string, not a char pointer, so that a row can hold a zero byte: the 22 passed
        // with that row counts 20 characters of address, the zero and the x. The same 20 put the
        // length rows at exactly 2048, allowed, and 2049, refused.
        std::string url;
        bool allowed;
    } cases[] = {
        {"https://calmora.app/", true},
        {"http://calmora.app/download?from=1.0.2", true},
        {"HTTP://CALMORA.APP/", true},
        {"HtTpS://calmora.app", true},
        {"mailto:hello@calmora.app", true},
        {"tel:+49301234567", true},
        {"file:///etc/passwd", false},
        {"FILE:///home/ann/.ssh/id_ed25519", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ftp://calmora.app/", false},
        {"httpx://calmora.app/", false},
        {"http.s://calmora.app/", false},
        {"", false},
        {"//calmora.app/", false},
        {"/download", false},
        {"download/https://calmora.app", false},
        {"https", false},
        {":https://calmora.app", false},
        {" https://calmora.app", false},
        {"1https://calmora.app", false},
        {"ht tp://calmora.app", false},
        {"https://calmora.app/\nfile:///etc/passwd", false},
        {std::string("https://calmora.app/\0x", 22), false},
        // Web addresses need a host and no user name; nothing may hide how they read.
        {"https://calmora.app/download?from=1.0.2#top", true},
        {"https:evil", false},
        {"https:/evil.example", false},
        {"https://", false},
        {"https://a b", false},
        {"https://calmora.app@evil.example/", false},
        {"https://user:pw@calmora.app/", false},
        {"https://calmora.app/\xc2\x85", false},
        {"https://calmora.app/\xe2\x80\xae/exe.txt", false},
        {"https://calmora.app/\xe2\x81\xa6x", false},
        {"https://calmora.app/\xff", false},
        {"https://calmora.app/" + std::string(2048 - 20, 'a'), true},
        {"https://calmora.app/" + std::string(2048 - 19, 'a'), false},
        {"mailto:hello@calmora.app?subject=Hi", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_allowed(c.url), c.allowed) << testing::PrintToString(c.url);
    }
}

// After the origin an address may end or go on with "/", "?" or "#". The rows with ".apps",
// ":8443" and "@" start with the whole origin too, but go on in a way that makes it another host
// or port.
TEST(UrlPolicy, OnOriginMeansTheOriginOrAnAddressOnIt) {
    const struct {
        const char* url;
        bool on;
    } cases[] = {
        {"https://calmora.app", true},
        {"https://calmora.app/", true},
        {"https://calmora.app/update-check/?v=1", true},
        {"https://calmora.app?x", true},
        {"https://calmora.app#top", true},
        {"https://calmora.apps/", false},
        {"https://calmora.app.evil.example/", false},
        {"https://calmora.app:8443/", false},
        {"https://calmora.app@evil.example/", false},
        {"http://calmora.app/", false},
        {"https://calmora.ap", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(on_origin(c.url, "https://calmora.app"), c.on);
    }
}

}  // namespace
}  // namespace calmora
