#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "lib/log_cursor.h"

namespace calmora {

// Writes the phase in progress through a connection of its own and closes
// the cursor, so that no later tick or second flush writes another row.
void flush_final_phase(SharedCursor& cursor, const std::expected<std::filesystem::path, std::string>& data_dir,
                       int64_t now);

}  // namespace calmora
