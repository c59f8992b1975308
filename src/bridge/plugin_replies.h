#pragma once
// The answers a plugin operation gives a page: a value, a refusal in words,
// or "no such operation".

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/commands.h"
#include "bridge/settings_store.h"

namespace calmora::reply {

inline CommandReply answer(const Json& value) { return {CommandReply::Kind::Resolved, value.dump()}; }

inline CommandReply failure(const std::string& text) {
    return {CommandReply::Kind::Rejected, nlohmann::json(text).dump()};
}

inline CommandReply not_found(std::string_view plugin, std::string_view op) {
    return {CommandReply::Kind::NotFound, "command plugin:" + std::string(plugin) + "|" + std::string(op) + " not found"};
}

inline CommandReply from(const std::expected<void, std::string>& result) {
    return result ? answer(nullptr) : failure(result.error());
}

}  // namespace calmora::reply
