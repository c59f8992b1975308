// The break window and the unsupported-system notice on a real X server.

#include "shell/notice_windows.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "webview/desktop.h"

namespace calmora {
namespace {

TEST(NoticeWindows, CreatedOnceThenRaised) {
    const struct {
        void (*show)(WebViews&, WindowRegistry&);
        const char* label;
        const char* title;
        int width, height;
        const char* created;
    } cases[] = {
        {show_alert_window, "alert", "Calmora — break", 840, 680, "break window created"},
        {show_unsupported_window, "unsupported", "Calmora — unsupported system", 560, 500,
         "unsupported-system window created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::Views views;
        WindowRegistry windows;
        const auto lines = test::capture_log([&] {
            c.show(views.get(), windows);
            c.show(views.get(), windows);  // raised, not created again
        });
        EXPECT_EQ(lines, std::vector<std::string>{c.created});
        GtkWindow* window = windows.find(c.label);
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(gtk_window_get_title(window), c.title);
        EXPECT_FALSE(gtk_window_get_resizable(window));
        EXPECT_FALSE(gtk_window_get_decorated(window));
        EXPECT_TRUE(test::spin_until([&] {
            int w = 0, h = 0;
            gtk_window_get_size(window, &w, &h);
            return w == c.width && h == c.height;
        }));

        gtk_window_close(window);  // the user closes it: gone, and made anew next time
        EXPECT_TRUE(test::spin_until([&] { return !windows.exists(c.label); }));
        EXPECT_EQ(test::capture_log([&] { c.show(views.get(), windows); }), std::vector<std::string>{c.created});
        gtk_widget_destroy(GTK_WIDGET(windows.find(c.label)));
    }
}

}  // namespace
}  // namespace calmora
