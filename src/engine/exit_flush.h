#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "engine/phase_queue.h"

namespace calmora {

// Writes the phase in progress, and any finished phase still waiting for the
// database, through a connection of its own, and closes the queue so that no
// later tick or second flush writes another row. Bounded in time: a desktop
// that ends the program waits only a few seconds before killing it, so a
// database that stays locked for `patience` is given up on, and said so.
void flush_final_phase(PhaseQueue& phases, const std::expected<std::filesystem::path, std::string>& log_path,
                       int64_t now, std::chrono::milliseconds patience = std::chrono::milliseconds(700));

}  // namespace calmora
