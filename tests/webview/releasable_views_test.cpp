// Releasing the views of hidden windows and giving a window its page back.

#include "shell/releasable_views.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "shell/main_window.h"
#include "support/recording_desktop.h"
#include "webview/desktop.h"

namespace calmora {
namespace {

class ReleasableViewsTest : public ::testing::Test {
protected:
    SharedTimer timer;
    StatsConnection stats;
    test::RecordingDesktop desktop;
    SettingsStores stores{test::Desktop::data_dir()};
    CallContext calls{timer, stats, desktop, stores, "https://calmora.invalid", {}};
    WindowRegistry windows;
    ReleasableViews pages{[this](std::string_view label, std::string_view uri, std::string_view message,
                                  Respond respond) { route_bridge_call(label, uri, message, calls, std::move(respond)); },
                    "https://calmora.invalid", false, windows, std::chrono::seconds(1)};
    GtkWindow* main = nullptr;

    void SetUp() override {
        main = create_main_window(pages.views(), windows);
        pages.watch(main);
        ASSERT_TRUE(test::spin_until([&] { return shows_version(); }));
    }
    void TearDown() override {
        gtk_widget_destroy(GTK_WIDGET(main));
        test::spin_until([] { return true; });
    }
    WebKitWebView* view() {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(main));
        return child ? WEBKIT_WEB_VIEW(child) : nullptr;
    }
    // Hidden past the delay, the view goes; shown again, the window gets its page back.
    void release_and_restore() {
        gtk_widget_hide(GTK_WIDGET(main));
        ASSERT_TRUE(test::spin_until([&] { return view() == nullptr; }));
        pages.restore(main);
        gtk_widget_show(GTK_WIDGET(main));
        ASSERT_TRUE(test::spin_until([&] { return shows_version(); }));
    }
    bool shows_version() {
        return view() && !webkit_web_view_is_loading(view()) &&
               test::run_js(view(), "return document.getElementById('version')?.textContent ?? '';") != "";
    }
};

TEST_F(ReleasableViewsTest, HiddenForTheDelayTheViewGoesAndComesBackAsAResume) {
    {
        std::lock_guard lock(timer.mutex);
        timer.state.remaining = 1234;  // a session in progress
    }
    ASSERT_NO_FATAL_FAILURE(release_and_restore());
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(view())), "calmora://app/index.html?resume");
    EXPECT_EQ(test::run_js(view(), "return document.getElementById('time').textContent;"), "24:26");  // elapsed of 45:00
    std::lock_guard lock(timer.mutex);
    EXPECT_EQ(timer.state.remaining, 1234u);
}

// The widget view lives in the window's size and in the page's layout; the
// resumed page takes up the layout again.
TEST_F(ReleasableViewsTest, AWindowInTheWidgetViewComesBackInIt) {
    PrevMainSize prev;
    set_widget_view(windows, prev, true);
    ASSERT_NO_FATAL_FAILURE(release_and_restore());
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(view())), "calmora://app/index.html?resume&view=widget");
    EXPECT_EQ(test::run_js(view(), "return document.body.dataset.view ?? '';"), "widget");
}

// A resumed page whose web process then dies loads as a resume again, in
// the window's state, never as a program start.
TEST_F(ReleasableViewsTest, AResumedPageWhoseWebProcessDiesResumesAgain) {
    PrevMainSize prev;
    set_widget_view(windows, prev, true);
    ASSERT_NO_FATAL_FAILURE(release_and_restore());
    WebKitWebView* resumed = view();
    webkit_web_view_terminate_web_process(resumed);
    ASSERT_TRUE(test::spin_until([&] {
        return !webkit_web_view_is_loading(resumed) &&
               test::run_js(resumed, "return document.body.dataset.view ?? '';") == "widget";
    }));
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(resumed)), "calmora://app/index.html?resume&view=widget");
}

TEST_F(ReleasableViewsTest, AWindowShownAgainInTimeKeepsItsView) {
    WebKitWebView* before = view();
    gtk_widget_hide(GTK_WIDGET(main));
    gtk_widget_show(GTK_WIDGET(main));
    const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    test::spin_until([&] { return std::chrono::steady_clock::now() > waited; });
    EXPECT_EQ(view(), before);
}

}  // namespace
}  // namespace calmora
