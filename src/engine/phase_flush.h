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

// Before the computer sleeps, writes the finished phases still waiting and
// the phase in progress up to `now`, so that a battery that runs out in the
// sleep loses nothing. The phase goes on: the row that ends it later moves
// the end of the row written here. Bounded like the exit flush, as the
// computer sleeps a few seconds after asking.
void flush_before_sleep(PhaseQueue& phases, const std::expected<std::filesystem::path, std::string>& log_path,
                        int64_t now, std::chrono::milliseconds patience = std::chrono::milliseconds(1500));

// Awake again, with the phase still in progress: its row written before the
// sleep is taken back, as today's totals count the phase in progress as
// such. A row that cannot be taken back stays, and the row that ends the
// phase moves its end.
void take_back_after_sleep(PhaseQueue& phases, const std::expected<std::filesystem::path, std::string>& log_path,
                           std::chrono::milliseconds patience = std::chrono::milliseconds(700));

}  // namespace calmora
