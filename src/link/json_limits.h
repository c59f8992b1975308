#pragma once
// JSON from outside (bridge messages, files the pages store) is parsed with
// limits: far above anything the pages send, far below what would exhaust
// the stack when a value is copied or written out again.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace calmora {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxStoreFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxJsonDepth = 64;

// The value, or a discarded one (`is_discarded()`) when `text` is not JSON,
// is longer than `max_bytes`, or nests arrays and objects deeper than
// kMaxJsonDepth.
template <typename Json = nlohmann::json>
Json parse_limited_json(std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) return Json(Json::value_t::discarded);
    bool too_deep = false;
    // Starting a container one level too deep skips it, so nothing deeper
    // is ever built.
    const typename Json::parser_callback_t limit = [&](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= kMaxJsonDepth) too_deep = true;
        return !too_deep;
    };
    Json parsed = Json::parse(text, limit, /*allow_exceptions=*/false);
    return too_deep ? Json(Json::value_t::discarded) : parsed;
}

}  // namespace calmora
