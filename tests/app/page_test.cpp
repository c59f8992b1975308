#include "app/page_test.h"

#include <fstream>
#include <iostream>

#include "base/app_info.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace calmora::test {

PageTest::PageTest() { desktop_.env().set("CALMORA_AUTOMATION", "1"); }

void PageTest::SetUp() { start(); }

void PageTest::start() { driver_.emplace(program_, std::vector<std::string>{}, driver_log()); }

void PageTest::restart() {
    driver_->end_session();
    driver_.reset();
    // The driver ends the program, but not at once: a new copy started
    // while the old one still holds the application's bus name would only
    // hand over to it and end.
    ASSERT_TRUE(eventually(
        [] {
            const auto reply = output_of({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                          "string:" + std::string(kAppId)});
            return reply && reply->find("boolean false") != std::string::npos;
        },
        kAppears, kLookAgain));
    start();
}

void PageTest::store_settings(const std::string& json) {
    std::filesystem::create_directories(desktop_.data_dir());
    std::ofstream(desktop_.data_dir() / "settings.json") << json;
}

void PageTest::TearDown() {
    if (driver_) {
        try {
            driver_->end_session();
        } catch (const WebDriverError& error) {
            ADD_FAILURE() << "ending the session: " << error.what();
        }
        driver_.reset();
    }
    if (HasFailure()) std::cerr << "WebKitWebDriver's and calmora's output:\n" << read_file(driver_log());
    AppTest::TearDown();
}

bool PageTest::main_page_loaded() {
    return eventually(
        [&] {
            try {
                const auto version = driver_->execute(
                    "const version = document.getElementById('version');"
                    "return version ? version.textContent : '';");
                return version.is_string() && version.get<std::string>().starts_with("v");
            } catch (const WebDriverError&) {
                return false;  // the page may not exist yet
            }
        },
        kAppears, std::chrono::milliseconds(100));
}

}  // namespace calmora::test
