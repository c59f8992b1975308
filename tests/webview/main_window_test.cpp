// The main window's widget view, history size and always-on-top, on a real
// X server.

#include "shell/main_window.h"

#include <gtest/gtest.h>

#include "webview/desktop.h"

namespace calmora {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    test::Views views;
    WindowRegistry windows;
    PrevMainSize prev;
    GtkWindow* main = nullptr;

    void SetUp() override {
        main = create_main_window(views.get(), windows);
        ASSERT_TRUE(test::spin_until([&] { return size() == std::pair(460, 600); }));
    }
    void TearDown() override {
        gtk_widget_destroy(GTK_WIDGET(main));
        test::spin_until([] { return true; });
    }
    std::pair<int, int> size() {
        int w = 0, h = 0;
        gtk_window_get_size(main, &w, &h);
        return {w, h};
    }
    std::pair<int, int> position() {
        int x = 0, y = 0;
        gtk_window_get_position(main, &x, &y);
        return {x, y};
    }
    bool settles_at(int w, int h) { return test::spin_until([&] { return size() == std::pair(w, h); }); }
};

TEST_F(MainWindowTest, WidgetViewShrinksAndRestores) {
    gtk_window_resize(main, 520, 700);
    ASSERT_TRUE(settles_at(520, 700));

    set_widget_view(windows, prev, true);
    EXPECT_TRUE(settles_at(300, 384));
    EXPECT_FALSE(gtk_window_get_resizable(main));
    EXPECT_EQ(prev.size, std::pair(520u, 700u));

    set_widget_view(windows, prev, false);
    EXPECT_TRUE(settles_at(520, 700));
    EXPECT_TRUE(gtk_window_get_resizable(main));
    EXPECT_FALSE(prev.size.has_value());

    set_widget_view(windows, prev, false);  // nothing saved: the default size
    EXPECT_TRUE(settles_at(460, 600));
}

TEST_F(MainWindowTest, EnteringTwiceSavesTheCompactSize) {
    set_widget_view(windows, prev, true);
    ASSERT_TRUE(settles_at(300, 384));
    set_widget_view(windows, prev, true);
    EXPECT_EQ(prev.size, std::pair(300u, 384u));
    // The compact size comes back, then the full view's minimum applies to it.
    set_widget_view(windows, prev, false);
    EXPECT_TRUE(settles_at(400, 460));
    EXPECT_TRUE(gtk_window_get_resizable(main));
}

// The history grows a smaller window to its size, leaves a larger one as it
// is, keeps the history's minimum while open, and gives the size back.
TEST_F(MainWindowTest, TheHistoryGrowsTheWindowAndGivesItsSizeBack) {
    const struct {
        int width, height, grown_width, grown_height;
    } cases[] = {{460, 600, 760, 680}, {900, 640, 900, 680}, {1000, 800, 1000, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        gtk_window_resize(main, c.width, c.height);
        ASSERT_TRUE(settles_at(c.width, c.height));
        set_history_view(windows, prev, true);
        EXPECT_TRUE(settles_at(c.grown_width, c.grown_height));
        gtk_window_resize(main, 500, 500);  // below the history's minimum
        EXPECT_TRUE(settles_at(640, 560));
        set_history_view(windows, prev, false);
        EXPECT_TRUE(settles_at(c.width, c.height));
        EXPECT_TRUE(gtk_window_get_resizable(main));
    }
}

// Grown near the screen's corner (1280 × 1024, no window manager to keep it
// on screen), the window moves no further than needed to stay on it, and
// stays there when it gives the size back.
TEST_F(MainWindowTest, TheHistoryGrowsWithinTheScreen) {
    gtk_window_move(main, 1000, 500);
    ASSERT_TRUE(test::spin_until([&] { return position() == std::pair(1000, 500); }));
    set_history_view(windows, prev, true);
    EXPECT_TRUE(settles_at(760, 680));
    EXPECT_TRUE(test::spin_until([&] { return position() == std::pair(1280 - 760, 1024 - 680); }));
    set_history_view(windows, prev, false);
    EXPECT_TRUE(settles_at(460, 600));
    EXPECT_EQ(position(), std::pair(1280 - 760, 1024 - 680));
}

TEST_F(MainWindowTest, CloseRequestHidesAndShowMainBringsItBack) {
    hide_on_close(main);
    gtk_window_close(main);
    ASSERT_TRUE(test::spin_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(main)); }));
    EXPECT_EQ(windows.find("main"), main);  // hidden, not destroyed
    show_main(windows, "test");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
}

}  // namespace
}  // namespace calmora
