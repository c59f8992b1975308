#pragma once
// The answer to one page call: a value, a refusal in words, the bridge's
// own refusal of the arguments, or "no such call". Every call gets one.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace calmora {

struct CallReply {
    enum class Kind {
        Resolved,      // payload: the answer as JSON
        Rejected,      // payload: the error as a JSON string
        BadArguments,  // payload: a message naming the call and the key
        NotFound,      // payload: a message naming the call
    };
    Kind kind;
    std::string payload;
};

// Gives a page call its answer, at once or later; once.
using Respond = std::function<void(const CallReply& reply)>;

namespace reply {

// An answer already written as JSON.
inline CallReply resolved(std::string json_text) { return {CallReply::Kind::Resolved, std::move(json_text)}; }

inline CallReply answer(const nlohmann::json& value) { return resolved(value.dump()); }

inline CallReply failure(const std::string& text) { return {CallReply::Kind::Rejected, nlohmann::json(text).dump()}; }

inline CallReply bad_arguments(std::string text) { return {CallReply::Kind::BadArguments, std::move(text)}; }

inline CallReply not_found(std::string_view name) {
    return {CallReply::Kind::NotFound, "command " + std::string(name) + " not found"};
}

inline CallReply from(const std::expected<void, std::string>& result) {
    return result ? answer(nullptr) : failure(result.error());
}

}  // namespace reply

}  // namespace calmora
