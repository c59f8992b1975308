// Whether a WebDriver session may control the program's views: never,
// unless the program was started for end-to-end tests.

#include <gtest/gtest.h>

#include "base/gobject_ptr.h"
#include "shell/web_views.h"
#include "webview/desktop.h"

namespace calmora {
namespace {

// A view in no window: the test owns it.
GObjectPtr<WebKitWebView> own(WebKitWebView* view) {
    return GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
}

bool automation_allowed(WebKitWebView* view) {
    return webkit_web_context_is_automation_allowed(webkit_web_view_get_context(view));
}

TEST(Automation, OffUnlessAsked) {
    test::Views views;
    const auto main = own(views.get().create("main", "index.html"));
    const auto later = own(views.get().create("alert", "alert.html"));
    EXPECT_FALSE(automation_allowed(main.get()));
    EXPECT_FALSE(webkit_web_view_is_controlled_by_automation(main.get()));
    EXPECT_FALSE(webkit_web_view_is_controlled_by_automation(later.get()));
}

// A driver sees only views made for it, the windows opened later included.
TEST(Automation, WhenAskedEveryViewIsOpenToTheDriver) {
    WebViews views(
        [](std::string_view, std::string_view, std::string_view, const Respond& respond) {
            respond({CallReply::Kind::NotFound, "no bridge in this test"});
        },
        "https://calmora.invalid", /*automation=*/true);
    const auto main = own(views.create("main", "index.html"));
    const auto later = own(views.create("alert", "alert.html"));
    EXPECT_TRUE(automation_allowed(main.get()));
    EXPECT_TRUE(webkit_web_view_is_controlled_by_automation(main.get()));
    EXPECT_TRUE(webkit_web_view_is_controlled_by_automation(later.get()));
}

}  // namespace
}  // namespace calmora
