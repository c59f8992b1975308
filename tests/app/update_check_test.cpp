// The update check in the real program, built for a product web site on
// loopback that this test serves: the endpoint's answer shows the notice,
// "Not now" snoozes the version across a restart, and Download goes through
// the desktop's URL opener.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/page_test.h"
#include "base/app_info.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using nlohmann::json;
using testing::Contains;
using testing::HasSubstr;
using testing::MatchesRegex;

// The same port constant sets where `endpoint` listens, so the addresses expected in the log and
// the server that answers them cannot drift apart.
const std::string kSite = "http://127.0.0.1:" + std::to_string(CALMORA_LOOPBACK_SITE_PORT);

// Works by order: `endpoint`, a member, is built before the constructor body and outlives each
// test's body, so the same server answers before and after a restart. The constructor picks the
// program and prepares the desktop, and SetUp() stores the settings before the base class's
// SetUp() runs.
class UpdateCheck : public PageTest {
protected:
    UpdateCheck() {
        program_ = CALMORA_LOOPBACK_SITE_EXECUTABLE;
        // A desktop where opening a web address records it instead of starting a browser.
        const auto apps = desktop_.home() / ".local/share/applications";
        std::filesystem::create_directories(apps);
        // In the Exec line the second `sh` fills $0, so the address that replaces %u arrives as $1
        // and is appended to the file.
        std::ofstream(apps / "recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=x-scheme-handler/http;\n"
            << "Exec=sh -c 'echo \"$1\" >> " << opened_file().string() << "' sh %u\n";
        std::filesystem::create_directories(desktop_.home() / ".config");
        // Makes the recorder the default for http, the scheme of kSite; an https address would not
        // reach it.
        std::ofstream(desktop_.home() / ".config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n";
    }
    void SetUp() override {
        store_settings(R"({ "autostartInitialized": true, "autostartMarkerSynced": true })");
        PageTest::SetUp();
        ASSERT_TRUE(main_page_loaded());
    }

    std::filesystem::path opened_file() const { return desktop_.home() / "opened.txt"; }
    std::vector<std::string> log() { return log_messages(read_file(driver_log())); }
    // Compares whole lines, so a line with a changing part, such as a time, needs its own search.
    bool logs(const std::string& line) {
        return eventually([&] { return std::ranges::count(log(), line) > 0; }, kAppears, kLookAgain);
    }
    bool notice_shown() {
        return eventually([&] { return driver().execute("return !document.getElementById('update-overlay').hidden;") == true; },
                          kAppears, kLookAgain);
    }

    // The answer is a page that posts its result to the window framing it; the "*" lets the
    // message through whatever that window's origin is.
    LoopbackServer endpoint{R"(<!doctype html><script>
        parent.postMessage({type: "calmora-version", latest: "9.9.9", updateAvailable: true}, "*");
    </script>)",
                            CALMORA_LOOPBACK_SITE_PORT};
};

TEST_F(UpdateCheck, NotNowSnoozesTheVersionAcrossARestart) {
    const std::string version(kVersion);
    ASSERT_TRUE(logs("[update] checking for updates: " + kSite + "/update-check/?v=" + version +
                     "&new=1 (new install: true)"));
    ASSERT_TRUE(notice_shown());
    EXPECT_TRUE(logs("[update] result: installed v" + version + ", latest v9.9.9 — update available"));
    EXPECT_EQ(driver().execute("return document.getElementById('update-text').textContent;"),
              "Version 9.9.9 is available. You're on v" + version + ".");

    driver().click(driver().find("#update-dismiss"));
    ASSERT_TRUE(logs("[update] snoozed v9.9.9 for 1 week"));
    // The file is read once, without waiting, so the snooze line above must have been seen first.
    const auto stored = json::parse(read_file(desktop_.data_dir() / "settings.json"));
    EXPECT_EQ(stored["updateSnoozedVersion"], "9.9.9");

    restart();
    ASSERT_TRUE(main_page_loaded());
    // This line ends in new=0, so the first run's line with new=1 cannot satisfy it.
    EXPECT_TRUE(logs("[update] checking for updates: " + kSite + "/update-check/?v=" + version +
                     "&new=0 (new install: false)"));
    EXPECT_TRUE(eventually(
        [&] {
            // The end of the snooze varies from run to run, so a pattern stands for it;
            // MatchesRegex still has to match the entire line.
            return std::ranges::any_of(log(), [](const std::string& line) {
                return testing::Value(line, MatchesRegex("\\[update\\] v9\\.9\\.9 snoozed until "
                                                         "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                                         "\\.[0-9]{3}Z — not showing"));
            });
        },
        kAppears, kLookAgain));
    // Checked only after the snooze line: before it, a hidden notice could just mean that the
    // check had not finished.
    EXPECT_EQ(driver().execute("return document.getElementById('update-overlay').hidden;"), true);
}

TEST_F(UpdateCheck, DownloadOpensTheProductSiteThroughTheDesktop) {
    ASSERT_TRUE(notice_shown());
    driver().click(driver().find("#update-download"));
    EXPECT_TRUE(logs("[update] opened download page: " + kSite));
    // The opener runs as a separate process, so its record is polled for, and a line that merely
    // contains the site's address is enough.
    EXPECT_TRUE(eventually([&] { return read_file(opened_file()).find(kSite) != std::string::npos; }, kAppears,
                           kLookAgain));
}

}  // namespace
}  // namespace calmora::test
