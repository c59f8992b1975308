#pragma once
// What the web-view tests share: one private X server, session bus and home
// folder for the whole binary (GTK starts once), a main-loop spinner, and a
// way to run script in a page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/web_views.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace calmora::test {

class Desktop : public ::testing::Environment {
public:
    void SetUp() override;
    static std::filesystem::path data_dir();

private:
    std::optional<Xvfb> xvfb_;
    std::optional<SessionBus> bus_;
    std::optional<TempDir> home_;
    ScopedEnv env_;
};

// Spins the main loop until `done`, with a generous deadline.
template <typename Done>
bool spin_until(Done done) {
    return eventually(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return done();
        },
        std::chrono::seconds(20));
}

// Runs `body` as an async function in the page and returns its JSON result.
nlohmann::json run_js(WebKitWebView* view, const std::string& body);

// Web views whose bridge calls all fail: for tests of windows alone.
class Views {
public:
    WebViews& get() { return views_; }

private:
    WebViews views_{[](std::string_view, std::string_view, std::string_view, const Respond& respond) {
                        respond({CallReply::Kind::NotFound, "no bridge in this test"});
                    },
                    "https://calmora.invalid"};
};

}  // namespace calmora::test
