#include "base/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace calmora {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateDir, CreatedForItsOwnerOnlyWithParentsAsUsual) {
    test::TempDir home;
    const mode_t old_mask = ::umask(022);
    const auto dir = home.path() / ".local/share/com.calmora.app";
    EXPECT_FALSE(create_private_dir(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir.parent_path()), 0755u);
    EXPECT_FALSE(create_private_dir(dir));  // there already: fine

    // A folder the person made (or an older version did) keeps its mode.
    const auto existing = home.path() / "existing";
    fs::create_directory(existing);
    fs::permissions(existing, fs::perms(0755));
    EXPECT_FALSE(create_private_dir(existing));
    EXPECT_EQ(mode_of(existing), 0755u);

    // A file in the way is an error, not a folder.
    const auto blocked = home.path() / "file";
    fs::create_directory(blocked.parent_path());
    { std::ofstream(blocked) << "x"; }
    EXPECT_TRUE(create_private_dir(blocked / "sub"));
    EXPECT_TRUE(create_private_dir(blocked));
    ::umask(old_mask);
}

}  // namespace
}  // namespace calmora
