/*
 * Decodes one named argument into the C++ type the caller asks for. command_arg finds the key and
 * leaves the type check to the Decoder for T, which holds both the conversion and the wording of
 * its refusal. The template's body is in this source file, so callers elsewhere link against the
 * instantiations at the end.
 */
#include "bridge/command_args.h"

#include <limits>
#include <optional>

namespace calmora {

namespace {

using nlohmann::json;

// Left undefined for other types, so decoding to one of them does not compile.
template <typename T>
struct Decoder;

template <>
struct Decoder<uint64_t> {
    static constexpr const char* kExpected = "expected an integer from 0 to 2^64 - 1";
    static std::optional<uint64_t> from(const json& v) {
        if (v.is_number_unsigned()) return v.get<uint64_t>();
        // Zero is the one signed value let through: -1 is refused and does not wrap to 2^64 - 1. A
        // number written 1.0 is a float to the library and fails both tests.
        if (v.is_number_integer() && v.get<int64_t>() == 0) return 0;  // written as -0
        return std::nullopt;
    }
};

template <>
struct Decoder<int64_t> {
    static constexpr const char* kExpected = "expected an integer from -2^63 to 2^63 - 1";
    static std::optional<int64_t> from(const json& v) {
        // Must precede the signed test, which unsigned numbers also pass: 2^63 would get through
        // it and turn negative.
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            if (u > uint64_t{std::numeric_limits<int64_t>::max()}) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        if (v.is_number_integer()) return v.get<int64_t>();
        return std::nullopt;
    }
};

template <>
struct Decoder<bool> {
    static constexpr const char* kExpected = "expected true or false";
    static std::optional<bool> from(const json& v) {
        if (v.is_boolean()) return v.get<bool>();
        return std::nullopt;
    }
};

template <>
struct Decoder<std::string> {
    static constexpr const char* kExpected = "expected a string";
    static std::optional<std::string> from(const json& v) {
        if (v.is_string()) return v.get<std::string>();
        return std::nullopt;
    }
};

std::string refusal(std::string_view command, const char* key, std::string_view why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

}  // namespace

template <typename T>
std::expected<T, std::string> command_arg(std::string_view command, const json& args, const char* key) {
    if (!args.is_object()) return std::unexpected(refusal(command, key, "arguments are not an object"));
    const auto it = args.find(key);
    if (it == args.end()) return std::unexpected(refusal(command, key, "missing key"));
    // A key present with null gets this far and is refused for its type, not as missing.
    auto value = Decoder<T>::from(*it);
    if (!value) return std::unexpected(refusal(command, key, Decoder<T>::kExpected));
    return std::move(*value);
}

// A new argument type needs a line here as well as its Decoder, or its callers do not link.
template std::expected<uint64_t, std::string> command_arg(std::string_view, const json&, const char*);
template std::expected<int64_t, std::string> command_arg(std::string_view, const json&, const char*);
template std::expected<bool, std::string> command_arg(std::string_view, const json&, const char*);
template std::expected<std::string, std::string> command_arg(std::string_view, const json&, const char*);

}  // namespace calmora
