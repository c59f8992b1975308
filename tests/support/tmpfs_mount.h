#pragma once
// A tmpfs of the test's own: a data folder the test can make read-only, or
// a small disk it can fill.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace calmora::test {

class TmpfsMount {
public:
    // Mounts at `mount_point`, made if missing, `size_bytes` large (0: the
    // tmpfs default); why not, when it cannot (mounting takes root).
    static std::expected<TmpfsMount, std::string> mount(const std::filesystem::path& mount_point,
                                                        std::size_t size_bytes = 0);
    TmpfsMount(TmpfsMount&& other) noexcept;
    TmpfsMount& operator=(TmpfsMount&&) = delete;
    ~TmpfsMount();

    const std::filesystem::path& path() const { return path_; }
    // Mounted again read-only; false when that failed.
    bool make_read_only();

private:
    explicit TmpfsMount(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Writes a file in `folder` until the disk has no room left.
void fill_disk(const std::filesystem::path& folder);

}  // namespace calmora::test
