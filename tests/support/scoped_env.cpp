/*
 * Changes environment variables and puts the earlier values back on destruction, from a list that
 * every set and unset adds to first.
 */
#include "support/scoped_env.h"

#include <cstdlib>
#include <ranges>

namespace calmora::test {

ScopedEnv::~ScopedEnv() {
    // Newest first: with A=1 set to 2 and then 3, this restores 2, then 1.
    for (const auto& [name, value] : std::views::reverse(saved_)) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
    return *this;
}

}  // namespace calmora::test
