/*
 * Checks how settings survive between memory and disk: a store is loaded by name from a data
 * folder, changed key by key and written back as one JSON object. Most tests go through that round
 * and then compare the file's exact bytes, the names left in the folder or the lines logged. What
 * cannot be read as an object is moved aside under a ".bad" name, and values that would make the
 * file unreadable are refused when they are set. The last tests cover the registry, which hands
 * out one shared store per name and saves them together.
 */
#include "bridge/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using test::read_file;

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed before the function returns and a
// load may follow at once. The folder has to exist already.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A set of every name in the folder, so a leftover temporary file makes the comparison fail
// whatever it is called.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
    return out;
}

// Nothing creates `dir` beforehand; tests that need it on disk make it themselves. `file` is
// worked out once from the first value of `dir`, so a test that points `dir` elsewhere has to
// build its own path to the file.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Only for names that are accepted, as the result is unwrapped either way. Tests of refused
    // names call SettingsStore::load directly.
    SettingsStore load(std::string_view name = "settings.json") {
        auto store = SettingsStore::load(dir, name);
        EXPECT_TRUE(store.has_value()) << store.error();
        return std::move(*store);
    }

    test::TempDir temp;
    fs::path dir = temp.path() / "com.calmora.app";
    fs::path file = dir / "settings.json";
};

TEST_F(SettingsStoreTest, SavesPrettyPrintedWithTwoSpacesAndReadsItBack) {
    auto store = load();
    store.set("activeMin", 50);
    store.set("alwaysOnTop", true);
    store.set("updateSnoozedVersion", "1.3.0");
    // Too large for 32 bits, so it also shows that times in milliseconds come back whole.
    store.set("updateSnoozeUntil", 1741352709007);
    ASSERT_TRUE(store.save().has_value());

    // Keys stay in the order they were set. Sorted by bytes, "updateSnoozeUntil" would come before
    // "updateSnoozedVersion". There is no newline at the end.
    EXPECT_EQ(read_file(file),
              "{\n"
              "  \"activeMin\": 50,\n"
              "  \"alwaysOnTop\": true,\n"
              "  \"updateSnoozedVersion\": \"1.3.0\",\n"
              "  \"updateSnoozeUntil\": 1741352709007\n"
              "}");
    const auto again = load();
    EXPECT_EQ(again.get("activeMin"), StoreJson(50));
    EXPECT_EQ(again.get("alwaysOnTop"), StoreJson(true));
    EXPECT_EQ(again.get("updateSnoozedVersion"), StoreJson("1.3.0"));
    EXPECT_EQ(again.get("updateSnoozeUntil"), StoreJson(1741352709007));
}

// The data folder is private, and so is every file saved in it, whatever
// the umask: a file written anew, or over one readable by others.
TEST_F(SettingsStoreTest, SavedFileIsForItsOwnerOnlyWhateverTheUmask) {
    for (const mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(mask);
        // The first round writes a new file; the later ones save over a file opened up to 0644,
        // whose permissions must not carry over.
        if (fs::exists(file)) fs::permissions(file, fs::perms(0644));
        // The umask belongs to the whole process. It is put back before the ASSERT, which would
        // otherwise leave the test with the mask still changed.
        const mode_t old_mask = ::umask(mask);
        auto store = load();
        store.set("activeMin", 50);
        const auto saved = store.save();
        ::umask(old_mask);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), 0600u);
    }
}

TEST_F(SettingsStoreTest, MissingFileLoadsEmptyAndWritesNothing) {
    const auto store = load();
    EXPECT_EQ(store.get("activeMin"), std::nullopt);
    // Not even the folder appears until something is saved.
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(SettingsStoreTest, SaveCreatesTheMissingFoldersAndLeavesNoTemporaryFile) {
    dir = temp.path() / "share" / "deeper" / "com.calmora.app";
    auto store = load();
    store.set("idleSecs", 240);
    ASSERT_TRUE(store.save().has_value());
    // The second save meets an existing file, which has to be replaced without leaving anything
    // beside it.
    store.set("idleSecs", 300);
    ASSERT_TRUE(store.save().has_value());
    EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.json"});
    EXPECT_EQ(read_file(dir / "settings.json"), "{\n  \"idleSecs\": 300\n}");
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptAsBadOnceThenReplaced) {
    // Values too deep to copy or write out safely, and a file too large.
    const std::string deep = "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Valid JSON that only its size rules out: 1,048,576 letters and 9 bytes around them, against
    // a limit of 1,048,576.
    const std::string large = "{\"k\": \"" + std::string(1024 * 1024, 'a') + "\"}";
    const struct {
        const char* what;
        std::string_view bytes;
    } cases[] = {
        {"trailing comma", "{\n  \"activeMin\": 30,\n}"},
        {"array", "[1, 2]"},
        {"string", "\"activeMin\""},
        {"not JSON", "activeMin=30"},
        {"empty", ""},
        {"invalid UTF-8", "{\"k\": \"\xff\"}"},
        {"nested 100,000 deep", deep},
        {"over 1 MiB", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; otherwise the copies would be numbered ".bad.2"
        // and so on.
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_file(file, c.bytes);

        testing::internal::CaptureStderr();
        auto store = load();
        store.set("activeMin", 30);
        ASSERT_TRUE(store.save().has_value());
        // The second save finds the file written by the first, which is readable and must not be
        // moved aside as well.
        ASSERT_TRUE(store.save().has_value());
        EXPECT_EQ(read_file(file), "{\n  \"activeMin\": 30\n}");  // nothing of the unreadable file
        const auto err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
        EXPECT_NE(err.find("] [calmora] settings: settings.json is not a readable JSON object — kept as "
                           "settings.json.bad\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(read_file(dir / "settings.json.bad"), c.bytes);
        EXPECT_EQ(StoreJson::parse(read_file(file), nullptr, false), StoreJson({{"activeMin", 30}}));
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"settings.json", "settings.json.bad"}));
    }
}

// What a person or a broken disk can leave in the file's place: nothing of
// it blocks, nothing is read past the size limit, and it is kept as ".bad".
TEST_F(SettingsStoreTest, WhatIsNotARegularFileNeitherBlocksNorIsReadWhole) {
    // Each entry is made by a function, because it can only be put in place after the folder has
    // been cleared for its round.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO nobody writes to", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
        {"a folder", [&] { fs::create_directory(file); }},
        {"a sparse file of 1 GiB", [&] {
             std::ofstream(file).close();
             // Gives the file its length without writing the data, so the case costs hardly any
             // disk space.
             fs::resize_file(file, std::uintmax_t{1} << 30);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        const auto lines = test::capture_log([&] {
            // Opening a FIFO for reading normally waits for a writer, so a load that did so would
            // hang here rather than fail.
            auto store = load();
            EXPECT_EQ(store.get("activeMin"), std::nullopt);
            ASSERT_TRUE(store.set("activeMin", 30).has_value());
            ASSERT_TRUE(store.save().has_value());
        });
        EXPECT_EQ(lines, std::vector<std::string>{
                             "settings: settings.json is not a readable JSON object — kept as settings.json.bad"});
        // The name has to hold a new file by now. Written through the link, the text would have
        // gone to /dev/zero.
        EXPECT_EQ(read_file(file), "{\n  \"activeMin\": 30\n}");
    }
}

// The next start would find a file over the read limit unreadable and lose
// every setting: such a value is refused, and the file stays as it was.
TEST_F(SettingsStoreTest, AValueTheProgramCouldNotReadBackIsRefused) {
    auto store = load();
    ASSERT_TRUE(store.set("activeMin", 50).has_value());
    ASSERT_TRUE(store.save().has_value());
    const auto saved = read_file(file);
    const std::string chunk(60 * 1024, 'x');
    std::string refused;
    // 17 chunks of 61,440 bytes make 1,044,480, and an 18th goes past 1,048,576, so a refusal is
    // due by "k17". The bound of 200 ends the loop if none comes, and the empty text then fails
    // the check below.
    for (int i = 0; i < 200 && refused.empty(); ++i) {
        if (auto set = store.set("k" + std::to_string(i), chunk); !set) refused = set.error();
    }
    EXPECT_EQ(refused, "settings.json would not be readable again: over 1048576 bytes or nested too deeply");
    ASSERT_TRUE(store.save().has_value());  // what was accepted fits
    EXPECT_LE(fs::file_size(file), 1024u * 1024u);
    EXPECT_EQ(StoreJson::parse(read_file(file))["activeMin"], 50);
    // A fresh load from disk, to show that a file this close to the limit is still read.
    EXPECT_TRUE(SettingsStore::load(dir, "settings.json")->get("k0").has_value());
    // Without this, the checks above could pass on the old small file.
    EXPECT_NE(saved, read_file(file));
}

// Two runs that each meet a broken file keep both: the first copy stays.
TEST_F(SettingsStoreTest, EveryUnreadableFileIsKeptNoneReplaced) {
    fs::create_directories(dir);
    const std::vector<std::string> broken = {"{\"activeMin\": 30,}", "{\"idleMin\": ", "[]"};
    std::vector<std::string> lines;
    for (const auto& bytes : broken) {
        write_file(file, bytes);
        const auto logged = test::capture_log([&] {
            // Loading and saving stands for one run of the program. It leaves a readable file,
            // which the next round overwrites with other broken bytes.
            auto store = load();
            ASSERT_TRUE(store.save().has_value());
        });
        lines.insert(lines.end(), logged.begin(), logged.end());
    }
    EXPECT_EQ(read_file(dir / "settings.json.bad"), broken[0]);
    EXPECT_EQ(read_file(dir / "settings.json.bad.2"), broken[1]);
    EXPECT_EQ(read_file(dir / "settings.json.bad.3"), broken[2]);
    EXPECT_EQ(lines.back(), "settings: settings.json is not a readable JSON object — kept as settings.json.bad.3");
}

TEST_F(SettingsStoreTest, ReadableFileIsNeverKeptAsBad) {
    fs::create_directories(dir);
    write_file(file, R"({"activeMin": 30})");
    testing::internal::CaptureStderr();
    auto store = load();
    ASSERT_TRUE(store.save().has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsStoreTest, RefusesNamesOutsideTheDataFolder) {
    // The length is given for the last name because a plain literal would end at the zero byte and
    // become "a". The ".json" entry has nothing before its extension, and the database names have
    // the wrong one.
    const std::string refused[] = {"../x.json", "a/b.json", "/etc/passwd", "", ".", "..", "x/", ".json",
                                   "calmora.db", "calmora.db-wal", std::string("a\0b.json", 8)};
    for (const auto& name : refused) {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto store = SettingsStore::load(dir, name);
        ASSERT_FALSE(store.has_value());
        EXPECT_NE(store.error().find("refused store name"), std::string::npos) << store.error();
    }
    // Dots and spaces are fine within a name: "..x.json" is an ordinary file, not a way up to the
    // parent folder.
    for (const char* name : {"settings.json", ".hidden.json", "..x.json", "a b.json"}) {
        EXPECT_TRUE(check_store_name(name).has_value()) << name;
    }
}

TEST_F(SettingsStoreTest, SetReplacesInPlaceAndKeepsNullApartFromAbsent) {
    auto store = load();
    store.set("a", 1);
    store.set("b", "two");
    store.set("c", nullptr);
    // The second value takes the place of the first, so "a" still comes before "b" in the file.
    store.set("a", 3);

    EXPECT_EQ(store.get("c"), StoreJson(nullptr));
    EXPECT_EQ(store.get("d"), std::nullopt);
    ASSERT_TRUE(store.save().has_value());
    EXPECT_EQ(read_file(file), "{\n  \"a\": 3,\n  \"b\": \"two\",\n  \"c\": null\n}");
}

TEST_F(SettingsStoreTest, InvalidUtf8InAValueStillSaves) {
    auto store = load();
    // The byte 0xff never occurs in UTF-8, and nlohmann's dump throws on it by default. Only a
    // successful save and a readable file are asked for, not what becomes of the byte.
    store.set("name", "a\xff");
    ASSERT_TRUE(store.save().has_value());
    EXPECT_TRUE(StoreJson::parse(read_file(file), nullptr, false).is_object());
}

TEST_F(SettingsStoreTest, SaveFailureIsAnErrorText) {
    // A plain file stands where the data folder should be. Loading still gives an empty store, and
    // only saving fails.
    write_file(temp.path() / "not-a-folder", "x");
    dir = temp.path() / "not-a-folder";
    auto store = load();
    const auto saved = store.save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().find("not-a-folder"), std::string::npos) << saved.error();
}

TEST_F(SettingsStoreTest, RegistryReadsEachFileOnceAndSavesEveryStoreAtExit) {
    SettingsStores stores(dir);
    EXPECT_EQ(stores.find("settings.json"), nullptr);
    auto first = stores.load("settings.json");
    ASSERT_TRUE(first.has_value());
    (*first)->set("activeMin", 60);
    fs::create_directories(dir);
    // Changes the file behind the registry's back. The second load has to return the same store
    // with its unsaved 60, not read 10 from disk.
    write_file(file, R"({"activeMin": 10})");

    const auto second = stores.load("settings.json");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(stores.find("settings.json"), *first);
    EXPECT_EQ((*second)->get("activeMin"), StoreJson(60));
    ASSERT_TRUE(stores.load("other.json").has_value());
    EXPECT_FALSE(stores.load("../settings.json").has_value());

    stores.save_all();
    // The value in memory wins over the 10 on disk, and a store that was loaded but never set is
    // written as an empty object.
    EXPECT_EQ(read_file(file), "{\n  \"activeMin\": 60\n}");
    EXPECT_EQ(read_file(dir / "other.json"), "{}");
}

TEST_F(SettingsStoreTest, SaveAllLogsEachFailure) {
    write_file(temp.path() / "not-a-folder", "x");
    SettingsStores stores(temp.path() / "not-a-folder");
    ASSERT_TRUE(stores.load("settings.json").has_value());
    testing::internal::CaptureStderr();
    stores.save_all();
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    // The text is compared only up to the path, which differs with each temporary folder.
    EXPECT_NE(err.find("] [calmora] settings: could not save settings.json — could not create "), std::string::npos)
        << err;
}

}  // namespace
}  // namespace calmora
