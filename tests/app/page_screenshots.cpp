// Screenshots of the real program under Xvfb, for people to look at: the
// main page, a help bubble, the settings overlay, the widget view and the
// break window. scripts/screenshots.sh builds and runs this; the pictures
// go to $CALMORA_SCREENSHOTS.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/desktop_windows.h"
#include "app/page_test.h"
#include "support/child_process.h"

namespace calmora::test {
namespace {

using nlohmann::json;

class Screenshots : public PageTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("CALMORA_SCREENSHOTS");
        if (!dir) GTEST_SKIP() << "set CALMORA_SCREENSHOTS to the folder for the pictures";
        out_ = dir;
        std::filesystem::create_directories(out_);
        // A break comes after eight idle seconds, for the break window picture.
        store_settings(R"({ "idleSecs": 8, "autostartInitialized": true, "autostartMarkerSynced": true })");
        PageTest::SetUp();
        ASSERT_TRUE(main_page_loaded());
    }

    void shoot(const std::string& name) {
        // Transitions (ring, bubbles) end within half a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        driver().save_screenshot(out_ / (name + ".png"));
    }
    // Puts the real pointer over the middle of the element, so :hover applies.
    void hover(const std::string& selector) {
        const auto window = shown_window("Calmora");
        ASSERT_TRUE(window);
        const json box = driver().execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];",
            json::array({selector}));
        ASSERT_TRUE(move_pointer(window->x + box[0].get<int>(), window->y + box[1].get<int>()));
    }

    std::filesystem::path out_;
};

TEST_F(Screenshots, OfThePages) {
    ASSERT_TRUE(move_pointer(0, 0));
    shoot("main");
    hover(".card:nth-child(2)");
    shoot("main-help");
    driver().click(driver().find("#settings-btn"));
    shoot("settings");
    driver().click(driver().find("#settings-close"));
    driver().click(driver().find("#widget-btn"));
    ASSERT_TRUE(eventually([&] { return shown_window("Calmora") && shown_window("Calmora")->width == 300; },
                           kAppears, kLookAgain));
    hover("#widget-total");
    shoot("widget");

    // Nobody touches the desktop now: the break window opens.
    std::string alert;
    ASSERT_TRUE(eventually(
        [&] {
            for (const auto& handle : driver().window_handles()) {
                driver().switch_to_window(handle);
                if (driver().execute("return document.title;") == "Calmora — break") alert = handle;
            }
            return !alert.empty();
        },
        kAppears, std::chrono::milliseconds(500)));
    driver().switch_to_window(alert);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shoot("break");
}

}  // namespace
}  // namespace calmora::test
