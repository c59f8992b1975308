/*
 * Copies the value out of getenv's storage; a variable set to nothing still counts as set.
 */
#include "base/process_env.h"

#include <cstdlib>

namespace calmora {

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace calmora
