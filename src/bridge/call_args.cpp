/*
 * Turns a page's JSON arguments into the typed places a handler reads by index. decode_args walks
 * the wanted keys in order, looks each one up and hands it to decode, which picks the check for
 * its type. The first argument that fails ends the walk, and its refusal text is returned in place
 * of the values.
 */
#include "bridge/call_args.h"

#include <limits>
#include <optional>

namespace calmora {

namespace {

using nlohmann::json;
using Value = CallArgs::Value;

std::optional<Value> signed_int(const json& v) {
    // The JSON library counts unsigned numbers as integers too, so this test goes first: 2^63
    // would otherwise be converted and come out as -2^63.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > uint64_t{std::numeric_limits<int64_t>::max()}) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

std::optional<Value> decode(ArgType type, const json& v) {
    switch (type) {
        case ArgType::Signed: return signed_int(v);
        case ArgType::Boolean: return v.is_boolean() ? std::optional<Value>(v.get<bool>()) : std::nullopt;
        case ArgType::Text: return v.is_string() ? std::optional<Value>(v.get<std::string>()) : std::nullopt;
        case ArgType::Any: return Value(v);
    }
    return std::nullopt;
}

const char* expected_text(ArgType type) {
    switch (type) {
        case ArgType::Signed: return "expected an integer from -2^63 to 2^63 - 1";
        case ArgType::Boolean: return "expected true or false";
        case ArgType::Text: return "expected a string";
        case ArgType::Any: break;
    }
    return "expected a value";
}

std::string refusal(std::string_view call, std::string_view key, std::string_view why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(call) + "`: " + std::string(why);
}

}  // namespace

std::expected<CallArgs, std::string> decode_args(std::string_view call, std::span<const ArgKey> wanted,
                                                 const json& args) {
    CallArgs decoded;
    for (std::size_t place = 0; place < wanted.size() && place < kMaxArgs; ++place) {
        const ArgKey& arg = wanted[place];
        // An empty key ends the list; the places after it stay monostate.
        if (arg.key.empty()) break;
        // Tested inside the loop, so a call that wants no arguments accepts any JSON here, null
        // included.
        if (!args.is_object()) return std::unexpected(refusal(call, arg.key, "arguments are not an object"));
        const auto it = args.find(arg.key);
        if (it == args.end()) return std::unexpected(refusal(call, arg.key, "missing key"));
        auto value = decode(arg.type, *it);
        if (!value) return std::unexpected(refusal(call, arg.key, expected_text(arg.type)));
        decoded.values[place] = std::move(*value);
    }
    return decoded;
}

}  // namespace calmora
