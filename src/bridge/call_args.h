#pragma once
// Strict decoding of a call's arguments from the page's JSON object: keys
// match exactly, integers must be written as integers in range, booleans
// must be true or false. A refusal names the call and the key.

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace calmora {

enum class ArgType {
    Signed,    // an integer from -2^63 to 2^63 - 1
    Boolean,   // true or false
    Text,      // a string, empty included
    Any,       // any JSON value, null included
};

struct ArgKey {
    std::string_view key;  // empty: no argument in this place
    ArgType type = ArgType::Any;
};

inline constexpr std::size_t kMaxArgs = 3;

// A call's arguments, decoded in the order its table entry names them.
struct CallArgs {
    using Value = std::variant<std::monostate, int64_t, bool, std::string, nlohmann::json>;

    // T is the type its ArgType decodes to: int64_t, bool, std::string or
    // nlohmann::json.
    template <typename T>
    const T& at(std::size_t place) const {
        return std::get<T>(values[place]);
    }

    std::array<Value, kMaxArgs> values;
};

// Every argument `wanted` names, from `args`; other keys are ignored.
std::expected<CallArgs, std::string> decode_args(std::string_view call, std::span<const ArgKey> wanted,
                                                 const nlohmann::json& args);

}  // namespace calmora
