#pragma once
// Strict decoding of one command argument from the page's JSON object: keys
// match exactly, integers must be written as integers in range, booleans
// must be true or false. A refusal names the command and the key.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace calmora {

// T is one of uint64_t, int64_t, bool, std::string.
template <typename T>
std::expected<T, std::string> command_arg(std::string_view command, const nlohmann::json& args, const char* key);

}  // namespace calmora
