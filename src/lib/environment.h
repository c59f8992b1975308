#pragma once
// The start-up lines that describe the desktop the program runs on. They are
// for diagnosis only; nothing else depends on them.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace calmora {

// Looks up an environment variable; empty when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_env(const char* name);

// True when any argument, the program path included, is exactly "--autostarted".
bool has_autostarted_flag(std::span<const std::string> args);

// The compositor guessed from the session's variables.
std::string detect_compositor(const EnvLookup& env);

// The four "environment: …" lines, in order.
std::vector<std::string> environment_lines(bool autostarted, const EnvLookup& env);

}  // namespace calmora
