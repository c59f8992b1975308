/*
 * Checks the desktop entry that starts the program at login, from its text to its file.
 * login_entry_content builds the text or refuses the path; enable_login_entry checks the program
 * and puts that text in .config/autostart/Calmora.desktop under the given home, where
 * is_login_entry_enabled looks for it and disable_login_entry removes it. login_program_path picks
 * the program's path from the environment and the running file. The file tests work in a temporary
 * home with a small executable script.
 */
#include "bridge/login_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace calmora {
namespace {

using test::read_file;

namespace fs = std::filesystem;

TEST(LoginEntry, ExactContent) {
    // Compared byte for byte, so the order of the keys counts, and so does the absence of a
    // newline after the last line.
    EXPECT_EQ(login_entry_content("/usr/bin/calmora").value(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Calmora\n"
              "Comment=Calmorastartup script\n"
              "Exec=/usr/bin/calmora --autostarted\n"
              "StartupNotify=false\n"
              "Terminal=false");
}

TEST(LoginEntry, ExecPathQuotedOnlyWhenNeeded) {
    // Two layers of escaping meet here. Inside the quotes a dollar sign, backtick, double quote or
    // backslash gets a backslash, and then the entry format doubles each backslash: $HOME becomes
    // \$HOME and then \\$HOME, and one backslash ends up as four. A percent sign starts a field
    // code in Exec, so it is doubled whether the path is quoted or not.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/calmora-1.0/calmora", "Exec=/opt/calmora-1.0/calmora --autostarted"},
        {"/home/a b/calmora", R"(Exec="/home/a b/calmora" --autostarted)"},
        {"/x/it's", R"(Exec="/x/it's" --autostarted)"},
        {"/x/$HOME`id`", R"(Exec="/x/\\$HOME\\`id\\`" --autostarted)"},
        {"/x/\"q\"", R"(Exec="/x/\\"q\\"" --autostarted)"},
        {"/x/back\\slash", R"(Exec="/x/back\\\\slash" --autostarted)"},
        {"/x/100%/calmora", "Exec=/x/100%%/calmora --autostarted"},
        {"/x/a b%c", R"(Exec="/x/a b%%c" --autostarted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto content = login_entry_content(c.path);
        ASSERT_TRUE(content.has_value());
        // The newlines on both sides make the whole line match, so nothing extra may stand before
        // or after the expected text.
        EXPECT_NE(content->find(std::string("\n") + c.exec + "\n"), std::string::npos) << *content;
    }
}

TEST(LoginEntry, RefusesControlCharacters) {
    // A newline in the path would end the Exec line and let the rest of the path stand as a key of
    // its own, so such a path is refused rather than escaped.
    for (const char* path : {"/x/a\nExec=evil", "/x/tab\there", "/x/del\x7f"}) {
        EXPECT_FALSE(login_entry_content(path).has_value()) << path;
    }
}

class LoginEntryFiles : public ::testing::Test {
protected:
    test::TempDir home;
    // entry and program are both built from home, so home must stay declared above them.
    fs::path entry = home.path() / ".config/autostart/Calmora.desktop";
    std::string program = executable(home.path() / "bin/calmora");

    // Static, since it runs while the fixture's members are still being built. The file must carry
    // the execute bit, because enable_login_entry turns down a path that is not executable.
    static std::string executable(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // Counts whatever is in the folder, so a leftover under any name shows. The folder must exist,
    // or the iterator throws.
    size_t files_in_autostart() {
        return static_cast<size_t>(std::distance(fs::directory_iterator(entry.parent_path()), {}));
    }
};

TEST_F(LoginEntryFiles, EnableDisableRoundTrip) {
    // Needed first: enabling creates the autostart folder but not its parent.
    fs::create_directory(home.path() / ".config");
    EXPECT_FALSE(is_login_entry_enabled(home.path()));
    ASSERT_TRUE(enable_login_entry(home.path(), program).has_value());
    EXPECT_TRUE(is_login_entry_enabled(home.path()));
    EXPECT_EQ(read_file(entry), login_entry_content(program).value());
    EXPECT_EQ(files_in_autostart(), 1u);  // no temporary file left behind
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::owner_read, fs::perms::owner_read);

    // Enabling again replaces the file whatever it holds, so changes made by hand are lost.
    std::ofstream(entry) << "user edits";
    ASSERT_TRUE(enable_login_entry(home.path(), program).has_value());
    EXPECT_EQ(read_file(entry), login_entry_content(program).value());

    ASSERT_TRUE(disable_login_entry(home.path()).has_value());
    EXPECT_FALSE(is_login_entry_enabled(home.path()));
    EXPECT_TRUE(disable_login_entry(home.path()).has_value());  // nothing to remove is fine
}

TEST_F(LoginEntryFiles, FailuresLeaveNoEntry) {
    // No ~/.config: the autostart folder is not created recursively.
    EXPECT_FALSE(enable_login_entry(home.path(), program).has_value());
    EXPECT_FALSE(fs::exists(home.path() / ".config"));

    // An autostart "folder" that is a file.
    fs::create_directory(home.path() / ".config");
    // The parent exists this time, so the failure comes from the file that stands where the folder
    // should be.
    std::ofstream(home.path() / ".config/autostart") << "";
    const auto result = enable_login_entry(home.path(), program);
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
    EXPECT_FALSE(is_login_entry_enabled(home.path()));

    // A refused path writes nothing.
    fs::remove(home.path() / ".config/autostart");
    EXPECT_FALSE(enable_login_entry(home.path(), "/bad\npath").has_value());
    EXPECT_FALSE(is_login_entry_enabled(home.path()));
}

// An entry that could not start anything is not written; one there stays.
TEST_F(LoginEntryFiles, OnlyAnExecutableAtAnAbsolutePathGetsAnEntry) {
    fs::create_directories(entry.parent_path());
    // Recognisable content, so that a refusal which rewrote, emptied or removed the entry would be
    // noticed.
    std::ofstream(entry) << "the entry as it was";
    std::ofstream(home.path() / "not-executable") << "data";
    // The second path fails because no file bears that name with the suffix, though the program
    // itself exists without it.
    const std::string refused[] = {
        "rel/Calmora.AppImage",                        // a relative APPIMAGE
        program + " (deleted)",                        // deleted while running, not replaced
        (home.path() / "missing").string(),            // gone
        (home.path() / "not-executable").string(),     // not a program
        home.path().string(),                          // a folder
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        const auto result = enable_login_entry(home.path(), path);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().ends_with(" — the login entry is left as it was")) << result.error();
        EXPECT_EQ(read_file(entry), "the entry as it was");
    }
    // Same home, same existing entry: a good path is accepted, so the refusals above were down to
    // the paths.
    EXPECT_TRUE(enable_login_entry(home.path(), program).has_value());
}

TEST(LoginEntry, ProgramPathIsTheAppImageOnlyWhenRunningFromIt) {
    // APPIMAGE is set in every row, so APPDIR decides: the AppImage is named only when the running
    // file lies inside that folder. The last row needs a comparison by whole folder names, since
    // "/tmp/.mount_Calmo" is a prefix of "/tmp/.mount_CalmoXy" as text but not a parent of it. An
    // empty APPDIR counts as unset.
    const struct {
        const char* appdir;  // null: unset
        const char* running;
        const char* named;
    } cases[] = {
        {"/tmp/.mount_CalmoXy", "/tmp/.mount_CalmoXy/usr/bin/calmora", "/home/u/Calmora.AppImage"},
        {nullptr, "/usr/bin/calmora", "/usr/bin/calmora"},
        {"", "/usr/bin/calmora", "/usr/bin/calmora"},
        // A terminal started from some AppImage passes both on to us.
        {"/tmp/.mount_TermAb", "/usr/bin/calmora", "/usr/bin/calmora"},
        {"/tmp/.mount_Calmo", "/tmp/.mount_CalmoXy/usr/bin/calmora", "/tmp/.mount_CalmoXy/usr/bin/calmora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        const auto env = [&](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "APPIMAGE") return "/home/u/Calmora.AppImage";
            if (std::string(name) == "APPDIR" && c.appdir) return c.appdir;
            return std::nullopt;
        };
        EXPECT_EQ(login_program_path(env, c.running), c.named);
    }
    // Without a second argument the path of the running process is used, here the test program.
    // Renaming that binary breaks the check below.
    const auto own = login_program_path([](const char*) { return std::optional<std::string>(); });
    EXPECT_TRUE(own.ends_with("/bridge_tests")) << own;
}

// After an upgrade the running file is gone and /proc/self/exe says so.
TEST(LoginEntry, ProgramPathAfterAnUpgradeNamesTheNewFile) {
    test::TempDir dir;
    const auto program = dir.path() / "calmora";
    const auto none = [](const char*) { return std::optional<std::string>(); };
    // While nothing stands at the plain path the suffix is kept, and enable_login_entry then
    // refuses the path. Once a new file is there, the suffix is dropped and the entry can name it.
    EXPECT_EQ(login_program_path(none, program.string() + " (deleted)"), program.string() + " (deleted)");
    std::ofstream(program) << "new build";
    EXPECT_EQ(login_program_path(none, program.string() + " (deleted)"), program.string());
}

TEST(LoginEntry, ProgramPathThatIsNotUtf8IsRefused) {
    test::TempDir home;
    // The byte ff occurs nowhere in valid UTF-8, so this path cannot be written into the entry as
    // text.
    EXPECT_FALSE(login_entry_content("/opt/calm\xffora").has_value());
    EXPECT_FALSE(enable_login_entry(home.path(), "/opt/calm\xffora").has_value());
    EXPECT_FALSE(is_login_entry_enabled(home.path()));
}

}  // namespace
}  // namespace calmora
