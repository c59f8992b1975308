#pragma once
// A small WebDriver client for end-to-end tests of the pages: it starts
// WebKitWebDriver on a free loopback port and one session, which launches
// the program (with the test's environment) and drives its web views.
//
// Every request has a deadline, so a hung driver fails the test instead of
// hanging it. A failed command throws WebDriverError with the driver's
// error code and message.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace calmora::test {

class WebDriverError : public std::runtime_error {
public:
    WebDriverError(std::string error, const std::string& message)
        : std::runtime_error("webdriver: " + error + (message.empty() ? "" : ": " + message)),
          error_(std::move(error)) {}
    // The W3C error code, e.g. "no such element"; "transport" when the
    // driver did not answer properly.
    const std::string& error() const { return error_; }

private:
    std::string error_;
};

// An element found in the current window's page.
struct Element {
    std::string id;
};

class WebDriver {
public:
    // Starts the driver and a session on `binary` with `args`. The driver's
    // output, and the program's, goes to `log_file`.
    WebDriver(const std::string& binary, const std::vector<std::string>& args, const std::filesystem::path& log_file);
    // Ends the session if it is still open, then the driver.
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // Runs `script` as a function body in the current window's page; its
    // return value.
    nlohmann::json execute(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
    // The same, but the result is what the script passes to the callback it
    // gets as its last argument (`arguments[arguments.length - 1]`).
    nlohmann::json execute_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());

    Element find(const std::string& css_selector);
    void click(const Element& element);
    std::string text(const Element& element);

    // The current window as PNG bytes; `save_screenshot` writes them to a file.
    std::string screenshot();
    void save_screenshot(const std::filesystem::path& file);

    std::vector<std::string> window_handles();
    void switch_to_window(const std::string& handle);

    // Ends the session, if still open; throws if the driver refuses. The
    // driver then ends the program.
    void end_session();

    // Any session command, e.g. ("GET", "/title"): the reply's "value".
    nlohmann::json command(std::string_view method, const std::string& path,
                           const nlohmann::json& body = nlohmann::json::object(),
                           std::chrono::milliseconds timeout = kRequestTimeout);

    static constexpr auto kRequestTimeout = std::chrono::seconds(30);

private:
    // Any request to the driver: the reply's "value".
    nlohmann::json request(std::string_view method, const std::string& path, const nlohmann::json* body,
                           std::chrono::milliseconds timeout);

    uint16_t port_;
    std::optional<ChildProcess> driver_;
    std::string session_;
};

// Bytes from standard base64 (padding optional); throws on other characters.
std::string decode_base64(std::string_view text);

}  // namespace calmora::test
