/*
 * Starts the real program through a WebDriver session, asks its page questions by running scripts
 * in it, and asks the session bus which process holds the application's name. The driver exists
 * from start() until restart(), TearDown() or forget_session() drops it, and the page helpers need
 * it alive. The bus helpers work without it, which lets restart() wait for the old copy after the
 * driver is gone.
 */
#include "app/page_test.h"

#include <csignal>
#include <fstream>
#include <iostream>

#include "base/app_info.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace calmora::test {

PageTest::PageTest(const std::string& screen) : AppTest(screen) { desktop_.env().set("CALMORA_AUTOMATION", "1"); }

void PageTest::SetUp() { start(); }

void PageTest::start() { driver_.emplace(program_, std::vector<std::string>{}, driver_log()); }

namespace {

// The bus reply about the application's name, from the bus itself.
std::optional<std::string> ask_bus(const char* method) {
    return output_of({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                      std::string("org.freedesktop.DBus.") + method, "string:" + std::string(kAppId)});
}

bool name_released() {
    const auto reply = ask_bus("NameHasOwner");
    // A failed bus call counts as not released, so a wait on this goes on rather than ending
    // early.
    return reply && reply->find("boolean false") != std::string::npos;
}

}  // namespace

pid_t PageTest::core_pid() const {
    const auto reply = ask_bus("GetConnectionUnixProcessID");
    const auto at = reply ? reply->find("uint32 ") : std::string::npos;
    // "uint32 " is seven characters long: from "uint32 4711" the number is read at + 7, giving
    // 4711.
    return at == std::string::npos ? 0 : std::stoi(reply->substr(at + 7));
}

bool PageTest::program_gone() const { return name_released(); }

void PageTest::restart() {
    driver_->end_session();
    driver_.reset();
    // The driver ends the program, but not always at once: a new copy started
    // while the old one still holds the application's bus name would only
    // hand over to it and end. One that lingers is asked to end.
    if (!eventually(name_released, std::chrono::seconds(5), kLookAgain)) {
        // The check for 0 matters: kill() with pid 0 would signal the test's own process group.
        if (const pid_t lingering = core_pid()) ::kill(lingering, SIGTERM);
    }
    ASSERT_TRUE(eventually(name_released, kAppears, kLookAgain));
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
            // Recorded as a failure rather than thrown, so the cleanup below still runs and the
            // log is printed.
            ADD_FAILURE() << "ending the session: " << error.what();
        }
        driver_.reset();
    }
    // Read before AppTest::TearDown(), as the log lies in the desktop's home folder.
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

std::string PageTest::text_of(const std::string& id) {
    return driver_->execute("return document.getElementById(arguments[0]).textContent;", nlohmann::json::array({id}));
}

bool PageTest::becomes(const std::string& id, const std::string& text) {
    return eventually([&] { return text_of(id) == text; }, kAppears, std::chrono::milliseconds(100));
}

nlohmann::json PageTest::core_state() {
    // The last argument is WebDriver's callback. A rejected call answers too, as an object with
    // "error", instead of leaving the script to time out.
    return driver_->execute_async(R"(
        const done = arguments[arguments.length - 1];
        window.calmora.invoke("get_state").then(done, (error) => done({ error: String(error) }));
    )");
}

}  // namespace calmora::test
