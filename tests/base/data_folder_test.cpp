/*
 * Checks how the folder for stored data is chosen and then claimed for use. The path tests give
 * app_data_dir a lookup over a small map, so the cases don't depend on the variables of the
 * machine. The claim tests work on real files in a temporary folder and compare the returned path
 * or error, the modes left on disk and the exact log lines.
 */
#include "base/data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

using Vars = std::map<std::string, std::string>;

// The map is moved into the closure, so the lookup stays valid after the call. A missing name
// gives nullopt and a name set to "" gives an empty string, which keeps unset and empty apart.
EnvLookup lookup(Vars vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// getpwuid returns null when the user has no entry; that and a missing directory both become "",
// on which the caller skips its test.
std::string password_home() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(AppDataDir, ResolvedFromTheEnvironment) {
    const struct {
        const char* what;
        Vars vars;
        std::string dir;
    } cases[] = {
        {"absolute XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ann"}}, "/data/com.calmora.app"},
        {"relative XDG_DATA_HOME ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/ann"}},
         "/home/ann/.local/share/com.calmora.app"},
        {"empty XDG_DATA_HOME ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}},
         "/home/ann/.local/share/com.calmora.app"},
        {"XDG_DATA_HOME unset", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/com.calmora.app"},
        {"XDG_DATA_HOME wins over an unset HOME", {{"XDG_DATA_HOME", "/data"}}, "/data/com.calmora.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = app_data_dir(lookup(c.vars));
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(dir->string(), c.dir);
    }
}

TEST(AppDataDir, WithoutHomeFallsBackToThePasswordDatabase) {
    const auto home = password_home();
    if (home.empty()) GTEST_SKIP() << "this user has no home in the password database";
    for (const Vars& vars : {Vars{}, Vars{{"HOME", ""}}}) {
        const auto dir = app_data_dir(lookup(vars));
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(*dir, std::filesystem::path(home) / ".local/share/com.calmora.app");
    }
}

class ClaimDataDir : public ::testing::Test {
protected:
    test::TempDir temp;
    // Built from temp.path(), so it must stay declared after temp. Nothing is created here: each
    // test decides whether the path is absent, a folder or a link.
    std::filesystem::path dir = temp.path() / "com.calmora.app";

    // lstat doesn't follow a link, so the mode is that of the path itself. The mask drops the file
    // type bits: a private folder's 040700 becomes 0700.
    static mode_t mode_of(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
};

// An earlier version left the folder and its files readable by everyone.
TEST_F(ClaimDataDir, AFolderOpenToOthersIsMadePrivateWithItsFiles) {
    // The umask can cut the modes given at creation, so chmod sets the exact starting modes
    // afterwards.
    std::filesystem::create_directory(dir);
    ::chmod(dir.c_str(), 0755);
    for (const char* name : {"calmora.db", "settings.json", "settings.json.bad"}) {
        std::ofstream(dir / name) << "x";
        ::chmod((dir / name).c_str(), 0644);
    }
    // The link leads out of the folder and must not count as a change: the 4 in the log line is
    // the folder plus its three files.
    std::filesystem::create_symlink("/etc/hostname", dir / "a-link");
    const auto lines = test::capture_log([&] { EXPECT_EQ(claim_data_dir(dir), dir); });
    EXPECT_EQ(mode_of(dir), 0700u);
    for (const char* name : {"calmora.db", "settings.json", "settings.json.bad"}) EXPECT_EQ(mode_of(dir / name), 0600u);
    EXPECT_EQ(lines, std::vector<std::string>{"data folder: " + dir.string() +
                                              " was open to other users — made private (4 change(s))"});
    // Private already: nothing to say.
    EXPECT_TRUE(test::capture_log([&] { EXPECT_EQ(claim_data_dir(dir), dir); }).empty());
}

TEST_F(ClaimDataDir, NoFolderYetOrNoneAtAllIsPassedOn) {
    EXPECT_EQ(claim_data_dir(dir), dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(claim_data_dir(std::unexpected("no home")).error(), "no home");
}

// As a program refuses a key or configuration folder that another user
// could change, this one keeps nothing in someone else's folder.
TEST_F(ClaimDataDir, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const auto theirs = temp.path() / "theirs";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ::chmod(theirs.c_str(), 0777);
    std::ofstream(theirs / "settings.json") << "{}";
    // The link itself belongs to root, who runs this test, so the refusal has to come from the
    // owner of the folder it leads to.
    std::filesystem::create_directory_symlink(theirs, dir);
    // A default expected holds an empty path and counts as a success, so the check below passes
    // only if the claim really returned an error.
    std::expected<std::filesystem::path, std::string> claimed;
    const auto lines = test::capture_log([&] { claimed = claim_data_dir(dir); });
    EXPECT_FALSE(claimed.has_value());
    EXPECT_EQ(lines, std::vector<std::string>{"data folder: " + dir.string() +
                                              " belongs to another user — running without stored data"});
    // Refused means untouched: the mode is still the one set above.
    EXPECT_EQ(mode_of(theirs), 0777u);
}

}  // namespace
}  // namespace calmora
