#pragma once
// The process's environment, behind a lookup that tests can replace.

#include <functional>
#include <optional>
#include <string>

namespace calmora {

// Looks up an environment variable; empty when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_env(const char* name);

}  // namespace calmora
