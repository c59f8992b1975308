// The break window and the unsupported-system notice on a real X server.

#include "shell/notice_windows.h"

#include <gtest/gtest.h>

#include "shell/drawn_show.h"
#include "support/log_capture.h"
#include "webview/desktop.h"

namespace calmora {
namespace {

TEST(NoticeWindows, MadeOnceHiddenThenFound) {
    const struct {
        GtkWindow* (*make)(WebViews&, WindowRegistry&);
        const char* label;
        const char* title;
        int width, height;
        const char* created;
    } cases[] = {
        {alert_window, "alert", "Calmora — break", 840, 680, "break window created"},
        {unsupported_window, "unsupported", "Calmora — unsupported system", 560, 500,
         "unsupported-system window created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::Views views;
        WindowRegistry windows;
        GtkWindow* window = nullptr;
        const auto lines = test::capture_log([&] {
            window = c.make(views.get(), windows);
            EXPECT_EQ(c.make(views.get(), windows), window);  // found, not made again
        });
        EXPECT_EQ(lines, std::vector<std::string>{c.created});
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));  // its caller shows it
        EXPECT_STREQ(gtk_window_get_title(window), c.title);
        EXPECT_FALSE(gtk_window_get_resizable(window));
        EXPECT_FALSE(gtk_window_get_decorated(window));
        gtk_widget_show(GTK_WIDGET(window));
        EXPECT_TRUE(test::spin_until([&] {
            int w = 0, h = 0;
            gtk_window_get_size(window, &w, &h);
            return w == c.width && h == c.height;
        }));

        gtk_window_close(window);  // the user closes it: gone, and made anew next time
        EXPECT_TRUE(test::spin_until([&] { return !windows.exists(c.label); }));
        EXPECT_EQ(test::capture_log([&] { c.make(views.get(), windows); }), std::vector<std::string>{c.created});
        gtk_widget_destroy(GTK_WIDGET(windows.find(c.label)));
    }
}

// A hidden window's page loads off screen; the window is shown once the
// page has loaded and drawn and is in it, by every show asked for
// meanwhile, in order. A window whose page has drawn is shown at once.
TEST(NoticeWindows, ShownOnceThePageHasDrawn) {
    test::Views views;
    WindowRegistry windows;
    GtkWindow* window = alert_window(views.get(), windows);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)), nullptr);  // its page loads off screen
    std::vector<std::string> shows;
    const auto show = [&](std::string name) {
        return [&, name] {
            auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
            ASSERT_NE(view, nullptr) << name;
            EXPECT_FALSE(webkit_web_view_is_loading(view)) << name;
            shows.push_back(name);
        };
    };
    show_when_drawn(window, show("first"));
    show_when_drawn(window, show("second"));
    EXPECT_TRUE(shows.empty());
    EXPECT_TRUE(page_loading(window));
    EXPECT_TRUE(test::spin_until([&] { return shows.size() == 2; }));
    EXPECT_EQ(shows, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(page_loading(window));

    show_when_drawn(window, show("later"));
    EXPECT_EQ(shows.back(), "later");
    gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
}  // namespace calmora
