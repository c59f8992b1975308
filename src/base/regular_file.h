#pragma once
// Reads a small file of the program's own that something else may have put
// a FIFO, a device or a folder in the place of.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace calmora {

// Up to `limit` bytes and one more, so that the caller can tell a file too
// long; none when there is no file. Only a regular file is read: a FIFO would
// block in open() or read(), and a device such as /dev/zero never ends. The
// error says why the file was not read.
std::expected<std::optional<std::string>, std::string> read_regular_file(const std::filesystem::path& path,
                                                                         std::size_t limit);

}  // namespace calmora
