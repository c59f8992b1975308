#include "base/data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>

namespace calmora {
namespace {

using Vars = std::map<std::string, std::string>;

EnvLookup lookup(Vars vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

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

}  // namespace
}  // namespace calmora
