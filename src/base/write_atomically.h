#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace calmora {

// Replaces `target` with `content` through a synced temporary file in the
// same folder, so a crash leaves either the old file or the new one, never a
// truncated one. The folder must exist. The new file gets `mode`, less the umask.
std::expected<void, std::string> write_atomically(const std::filesystem::path& target, std::string_view content,
                                                  mode_t mode);

}  // namespace calmora
