#pragma once
// Fixture: a desktop of its own per test and the real program started in it.
// The program ends before the desktop, also when a test fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/calmora_process.h"
#include "app/desktop_session.h"
#include "app/desktop_windows.h"

namespace calmora::test {

// The wall clock in whole seconds, as the program's rows are.
inline int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Generous: the first page load in a fresh home takes seconds under load.
constexpr auto kAppears = std::chrono::seconds(30);
// Between two looks at the windows, each of which runs a command.
constexpr auto kLookAgain = std::chrono::milliseconds(50);

class AppTest : public testing::Test {
protected:
    // `screen` ("1920x1080") is the desktop's size, Xvfb's own when empty.
    explicit AppTest(const std::string& screen = {});
    void TearDown() override;

    CalmoraProcess& launch(const std::vector<std::string>& args = {});
    std::filesystem::path database() const { return desktop_.data_dir() / "calmora.db"; }
    // The main page has run its start-up: it records that in its settings file.
    bool main_page_ready() const;
    std::optional<DesktopWindow> wait_for_window(const std::string& title) const;
    bool wait_until_hidden(const std::string& title) const;

    DesktopSession desktop_;
    std::optional<CalmoraProcess> calmora_;
};

}  // namespace calmora::test
