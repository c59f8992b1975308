#pragma once

#include <string_view>

namespace calmora {

// Writes every byte, retrying short writes and EINTR; false on an error.
bool write_all(int fd, std::string_view data);

}  // namespace calmora
