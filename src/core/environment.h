#pragma once
// The start-up lines that describe the desktop the program runs on, for
// diagnosis only, and the flag that says a login started the program.

#include <span>
#include <string>
#include <vector>

#include "base/process_env.h"

namespace calmora {

// True when any argument, the program path included, is exactly "--autostarted".
bool has_autostarted_flag(std::span<const std::string> args);

// The compositor guessed from the session's variables.
std::string detect_compositor(const EnvLookup& env);

// The four "environment: …" lines, in order.
std::vector<std::string> environment_lines(bool autostarted, const EnvLookup& env);

}  // namespace calmora
