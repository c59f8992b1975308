#include "app/app_test.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace calmora::test {

// Under AddressSanitizer the program's exit is checked for leaks, leaving
// out those of system libraries; the test process itself is not affected.
// This desktop has no accessibility stack: GTK's bridge to it would wait for
// a bus reply, and when that times out under load it leaks at exit.
AppTest::AppTest(const std::string& screen) : desktop_(screen) {
    desktop_.env()
        .set("LSAN_OPTIONS", "suppressions=" CALMORA_LSAN_SUPPRESSIONS ":print_suppressions=0")
        .set("NO_AT_BRIDGE", "1");
}

// A failure shows what the program said, sanitizer reports included.
void AppTest::TearDown() {
    if (HasFailure() && calmora_) std::cerr << "calmora's standard error:\n" << calmora_->standard_error();
}

CalmoraProcess& AppTest::launch(const std::vector<std::string>& args) {
    return calmora_.emplace(desktop_.home() / "calmora-stderr.log", args);
}

bool AppTest::main_page_ready() const {
    return eventually(
        [&] {
            std::ifstream in(desktop_.data_dir() / "settings.json");
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find("\"autostartMarkerSynced\"") != std::string::npos;
        },
        kAppears);
}

std::optional<DesktopWindow> AppTest::wait_for_window(const std::string& title) const {
    std::optional<DesktopWindow> window;
    eventually([&] { return (window = shown_window(title)).has_value(); }, kAppears, kLookAgain);
    return window;
}

bool AppTest::wait_until_hidden(const std::string& title) const {
    return eventually([&] { return !shown_window(title); }, kAppears, kLookAgain);
}

}  // namespace calmora::test
