#pragma once
// A tmpfs of the test's own, for a data folder that the test can then make
// read-only.

#include <filesystem>
#include <optional>
#include <string>

namespace calmora::test {

// Mounts a tmpfs at `mount_point`, made if missing; why not, when it cannot
// (mounting takes root). The test unmounts it.
std::optional<std::string> mount_tmpfs(const std::filesystem::path& mount_point);

}  // namespace calmora::test
