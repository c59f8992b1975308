// A file of the log that is not a regular file is refused by every way of
// opening it, before SQLite opens it: a FIFO would block in open() for good.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>

#include "db/phase_log.h"
#include "support/temp_dir.h"

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

void make_fifo(const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << std::strerror(errno); }

void make_socket(const fs::path& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);  // the socket's file stays
}

void link_to_fifo(const fs::path& at) {
    const auto target = at.parent_path() / "elsewhere" / "fifo";
    fs::create_directories(target.parent_path());
    make_fifo(target);
    fs::create_symlink(target, at);
}

// Everything in the folder, and what kind of file it is.
std::set<std::pair<std::string, fs::file_type>> listing(const fs::path& dir) {
    std::set<std::pair<std::string, fs::file_type>> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        found.emplace(entry.path().lexically_relative(dir).string(), entry.symlink_status().type());
    }
    return found;
}

// Runs `open` so that a FIFO it blocks on cannot hang the test: past a
// generous time-out, a writer comes and goes on each FIFO in the folder,
// which lets a blocked open() return.
std::expected<PhaseLog, std::string> without_hanging(const fs::path& dir,
                                                     std::function<std::expected<PhaseLog, std::string>()> open) {
    auto result = std::async(std::launch::async, std::move(open));
    for (int tries = 0; result.wait_for(tries == 0 ? 10s : 1s) == std::future_status::timeout; ++tries) {
        if (tries == 0) ADD_FAILURE() << "blocked in open()";
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_fifo()) continue;
            if (const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        }
    }
    return result.get();
}

TEST(DatabaseFiles, WhatIsNotARegularFileIsRefusedBeforeSQLiteOpensIt) {
    const struct {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> make;
        const char* refusal;
    } cases[] = {
        {"FIFO", "calmora.db", make_fifo, "calmora.db is a FIFO, not a regular file"},
        {"link to a FIFO", "calmora.db", link_to_fifo, "calmora.db is a FIFO, not a regular file"},
        {"socket", "calmora.db", make_socket, "calmora.db is a socket, not a regular file"},
        {"device", "calmora.db", [](const fs::path& at) { fs::create_symlink("/dev/null", at); },
         "calmora.db is a device, not a regular file"},
        {"directory", "calmora.db", [](const fs::path& at) { fs::create_directory(at); },
         "calmora.db is a directory, not a regular file"},
        {"FIFO journal", "calmora.db-journal", make_fifo, "calmora.db-journal is a FIFO, not a regular file"},
        {"FIFO write-ahead log", "calmora.db-wal", make_fifo, "calmora.db-wal is a FIFO, not a regular file"},
        {"shared memory a directory", "calmora.db-shm", [](const fs::path& at) { fs::create_directory(at); },
         "calmora.db-shm is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.file("calmora.db");
        if (std::string_view(c.file) != "calmora.db") {
            auto log = PhaseLog::open(path);  // a log with rows, closed: its companions are gone
            ASSERT_TRUE(log && log->log_phase("active", 0, 60));
        }
        c.make(dir.path() / c.file);
        const auto before = listing(dir.path());

        const auto written = without_hanging(dir.path(), [&] { return PhaseLog::open(path); });
        const auto read = without_hanging(dir.path(), [&] { return PhaseLog::open_read_only(path); });
        ASSERT_FALSE(written);
        ASSERT_FALSE(read);
        EXPECT_EQ(written.error(), c.refusal);
        EXPECT_EQ(read.error(), c.refusal);
        EXPECT_EQ(listing(dir.path()), before);  // nothing made, nothing replaced
    }
}

}  // namespace
}  // namespace calmora
