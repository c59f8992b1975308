#pragma once
// Fixture for page tests: the real program on a desktop of its own, started
// and driven through WebKitWebDriver. Every test ends with the session
// ending cleanly; the program and the driver end before the desktop.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_test.h"
#include "support/webdriver.h"

namespace calmora::test {

class PageTest : public AppTest {
protected:
    explicit PageTest(const std::string& screen = {});
    void SetUp() override;
    void TearDown() override;

    WebDriver& driver() { return *driver_; }
    // Starts the driver and, through it, the program.
    void start();
    // Ends the session, and with it the program, and starts both again.
    void restart();
    // Written into the settings file before the program starts.
    void store_settings(const std::string& json);
    // The main page has finished loading: it shows the program's version.
    bool main_page_loaded();
    // Text as it reads in the page the driver is on.
    std::string text_of(const std::string& id);
    // Waits for an element's text to read `text`.
    bool becomes(const std::string& id, const std::string& text);
    // The core's state, asked through the bridge of the page the driver is on.
    nlohmann::json core_state();
    // The core's process, as the session bus knows it; 0 when none runs.
    pid_t core_pid() const;
    // Whether no copy of the program holds its name on the bus any more.
    bool program_gone() const;
    // The program has ended without the driver: there is no session to end.
    void forget_session() { driver_.reset(); }
    // What the driver and the program it launched wrote.
    std::filesystem::path driver_log() const { return desktop_.home() / "webdriver.log"; }

    // The program the driver starts; a test may choose a build of it made for tests.
    std::string program_ = CALMORA_EXECUTABLE;

private:
    std::optional<WebDriver> driver_;
};

}  // namespace calmora::test
