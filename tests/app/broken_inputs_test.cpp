// What a person may leave lying around for the program: a settings file
// broken by hand or by a full disk, a --debug file it cannot write. The
// program starts with what it can use and says what it could not.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "app/app_test.h"
#include "app/page_test.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

using nlohmann::json;

// What stands where the settings file should be: a file of these bytes,
// or something that is not a regular file at all.
enum class Stands { Bytes, Fifo, LinkToDevZero, SparseGigabyte };

struct BrokenSettings {
    const char* name;
    std::string bytes;
    bool kept_aside;  // unreadable: kept as "settings.json.bad"
    Stands stands = Stands::Bytes;
};

void PrintTo(const BrokenSettings& c, std::ostream* out) { *out << c.name; }

class BrokenSettingsFile : public PageTest, public testing::WithParamInterface<BrokenSettings> {
protected:
    void SetUp() override {
        const auto file = desktop_.data_dir() / "settings.json";
        std::filesystem::create_directories(desktop_.data_dir());
        switch (GetParam().stands) {
            case Stands::Bytes: store_settings(GetParam().bytes); break;
            case Stands::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
            case Stands::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", file); break;
            case Stands::SparseGigabyte:
                std::ofstream(file).close();
                std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
                break;
        }
        start();
    }
};

TEST_P(BrokenSettingsFile, ThePageStartsWithTheDefaults) {
    ASSERT_TRUE(main_page_loaded());
    const auto state = driver().execute_async(R"(
        const done = arguments[arguments.length - 1];
        window.calmora.invoke("get_state").then(done, (error) => done({error: String(error)}));
    )");
    EXPECT_EQ(state["activeSecs"], 45 * 60) << state;
    EXPECT_EQ(state["idleThreshold"], 180) << state;
    const auto bad = desktop_.data_dir() / "settings.json.bad";
    if (GetParam().kept_aside) {
        // It is kept aside at the page's first save, which may follow the version.
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(std::filesystem::symlink_status(bad)); }));
        if (GetParam().stands == Stands::Bytes) EXPECT_EQ(read_file(bad), GetParam().bytes);
        else EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(bad)));
        // The page's own writes make a new, valid file: the save that keeps
        // the old one aside writes it a moment later.
        EXPECT_TRUE(eventually([&] {
            return json::parse(read_file(desktop_.data_dir() / "settings.json"), nullptr, false).is_object();
        }));
    } else {
        EXPECT_FALSE(std::filesystem::exists(bad));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSettingsFile,
    testing::Values(BrokenSettings{"Corrupt", "{\"activeMin\": 25,, \"idleSecs\": 60}", true},
                    BrokenSettings{"Truncated", "{\"activeMin\": 25, \"idleSe", true},
                    BrokenSettings{"Empty", "", true},
                    BrokenSettings{"Huge", "{\"pad\": \"" + std::string(2 << 20, 'x') + "\"}", true},
                    BrokenSettings{"AnArray", "[25, 60]", true},
                    // Neither blocks the page nor is read whole.
                    BrokenSettings{"AFifo", "", true, Stands::Fifo},
                    BrokenSettings{"ALinkToDevZero", "", true, Stands::LinkToDevZero},
                    BrokenSettings{"ASparseGigabyte", "", true, Stands::SparseGigabyte},
                    BrokenSettings{"EveryKeyOfTheWrongType",
                                   R"({"activeMin": "25", "idleSecs": -60, "alwaysOnTop": "yes",
                                       "startInBackground": 1, "checkForUpdates": null})",
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DebugFile {
    const char* name;
    std::string path;
    bool opens;
};

void PrintTo(const DebugFile& c, std::ostream* out) { *out << c.name; }

class UnwritableDebugFile : public AppTest, public testing::WithParamInterface<DebugFile> {
protected:
    TempDir folder_;
};

// The log still reaches standard error, and the program runs and ends as usual.
TEST_P(UnwritableDebugFile, TheProgramRunsOn) {
    std::string path = GetParam().path;
    if (path.empty()) {  // a FIFO nobody reads
        path = folder_.file("nobody-reads");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (path == "removed") {  // a folder removed while the program runs
        path = folder_.file("logs/debug.log");
        std::filesystem::create_directories(folder_.path() / "logs");
    }
    auto& calmora = launch({"--debug", path});
    if (GetParam().opens) {
        ASSERT_TRUE(calmora.logs("debug logging enabled -> " + path));
    } else {
        ASSERT_TRUE(calmora.logs("--debug: could not open log file '" + path + "': No such device or address"));
    }
    if (GetParam().path == "removed") std::filesystem::remove_all(folder_.path() / "logs");
    ASSERT_TRUE(calmora.logs("logging phases to " + database().string()));
    ASSERT_TRUE(main_page_ready());
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, UnwritableDebugFile,
                         testing::Values(DebugFile{"OnAFullDevice", "/dev/full", true},
                                         DebugFile{"InAFolderRemovedWhileRunning", "removed", true},
                                         DebugFile{"AFifoNobodyReads", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calmora::test
