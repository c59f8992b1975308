/*
 * Sets up the desktop that the web-view tests run on and lets them call page script as if it were
 * synchronous. main registers one Desktop, whose SetUp GoogleTest runs before the tests; it starts
 * the display and bus, points the environment at them and only then starts GTK. run_js depends on
 * that, since it spins the main loop until WebKit's callback has stored a result.
 */
#include <gtest/gtest.h>

#include "webview/desktop.h"

namespace calmora::test {

namespace {
// Null until SetUp runs, so data_dir must not be called earlier.
Desktop* the_desktop = nullptr;
}

void Desktop::SetUp() {
    the_desktop = this;
    xvfb_.emplace();
    bus_.emplace();
    home_.emplace();
    std::filesystem::create_directories(home_->path() / ".config");
    env_.set("DISPLAY", xvfb_->display())
        .set("DBUS_SESSION_BUS_ADDRESS", bus_->address())
        .set("HOME", home_->path().string())
        .set("XDG_DATA_HOME", home_->file("data"))
        .set("XDG_CACHE_HOME", home_->file("cache"))
        .set("XDG_CONFIG_HOME", home_->file(".config"))
        .set("GDK_BACKEND", "x11")
        // No accessibility stack here: GTK's bridge to it waits on bus calls
        // that, under load, keep the process from ending for minutes.
        .set("NO_AT_BRIDGE", "1")
        .unset("WAYLAND_DISPLAY");
    // GTK reads the display settings here, so they must already be set.
    gtk_init(nullptr, nullptr);
}

std::filesystem::path Desktop::data_dir() { return the_desktop->home_->path() / "data"; }

// A script that throws gives JSON null, the initial value of `json`.
nlohmann::json run_js(WebKitWebView* view, const std::string& body) {
    struct Outcome {
        bool done = false;
        std::string json = "null";
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                g_autofree char* text = jsc_value_to_json(value, 0);
                if (text) out->json = text;
            }
            // Set on failure too, so a script error ends the wait at once.
            out->done = true;
        },
        &outcome);
    EXPECT_TRUE(spin_until([&] { return outcome.done; })) << body;
    // With exceptions off, unparsable text gives a discarded value.
    return nlohmann::json::parse(outcome.json, nullptr, false);
}

}  // namespace calmora::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new calmora::test::Desktop);
    return RUN_ALL_TESTS();
}
