/*
 * Checks and builds the JSON that crosses between the core and the window process. read_message
 * parses a frame, finds its type and sender in one table and tests the fields listed there, so
 * that code behind it can read those fields without testing them again. Places and call replies
 * have a function for each direction. A place needs its own checks on the way in, because the
 * table asks only that it be an object. No state is kept between calls.
 */
#include "bridge/window_messages.h"

#include <array>

namespace calmora {

namespace {

using Json = nlohmann::json;

enum class Kind { String, Count, Flag, Object, PathOrNull };

struct Field {
    std::string_view key;
    Kind kind;
};

struct MessageType {
    std::string_view type;
    Sender from;
    // read_message stops at the first empty key, so the fields must stand without a gap. A type
    // with a fifth field needs a larger array.
    std::array<Field, 4> fields;  // the unused ones have no key
};

// Every message there is. The core commands windows and answers calls; the
// window process passes on page calls and says how its windows are.
constexpr std::array<MessageType, 18> kMessages{{
    {"start", Sender::Core, {{{"places", Kind::Object}, {"website", Kind::String}, {"release_after", Kind::Count}}}},
    {"load", Sender::Core, {{{"label", Kind::String}}}},
    {"show", Sender::Core, {{{"label", Kind::String}, {"reason", Kind::String}}}},
    {"act", Sender::Core, {{{"label", Kind::String}, {"action", Kind::String}}}},
    {"resize_drag", Sender::Core, {{{"label", Kind::String}, {"edge", Kind::String}}}},
    {"widget_view", Sender::Core, {{{"enabled", Kind::Flag}}}},
    {"always_on_top", Sender::Core, {{{"enabled", Kind::Flag}}}},
    {"history_view", Sender::Core, {{{"enabled", Kind::Flag}}}},
    {"choose_path", Sender::Core, {{{"request", Kind::Count}, {"suggested", Kind::String}}}},
    {"event", Sender::Core, {{{"name", Kind::String}, {"payload", Kind::String}, {"key", Kind::String}}}},
    {"answer", Sender::Core, {{{"call", Kind::Count}, {"kind", Kind::String}, {"payload", Kind::String}}}},
    {"ping", Sender::Core, {{{"seq", Kind::Count}}}},
    {"call", Sender::Windows,
     {{{"call", Kind::Count}, {"label", Kind::String}, {"uri", Kind::String}, {"message", Kind::String}}}},
    {"window", Sender::Windows, {{{"label", Kind::String}, {"shown", Kind::Flag}, {"place", Kind::Object}}}},
    {"gone", Sender::Windows, {{{"label", Kind::String}}}},
    {"chosen", Sender::Windows, {{{"request", Kind::Count}, {"path", Kind::PathOrNull}}}},
    {"pong", Sender::Windows, {{{"seq", Kind::Count}}}},
    {"log", Sender::Windows, {{{"line", Kind::String}}}},
}};

bool has_kind(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::String: return value.is_string();
        // The parser stores a whole number without a minus sign as unsigned, so 5 passes while -1
        // and 5.0 do not. The readers' get<uint64_t>() relies on this.
        case Kind::Count: return value.is_number_unsigned();
        case Kind::Flag: return value.is_boolean();
        case Kind::Object: return value.is_object();
        case Kind::PathOrNull: return value.is_null() || value.is_string();
    }
    return false;
}

// Type and sender must both match: a "show" that comes from the window process is not found,
// although the core may send one.
const MessageType* find_type(std::string_view type, Sender from) {
    for (const auto& message : kMessages) {
        if (message.type == type && message.from == from) return &message;
    }
    return nullptr;
}

// Read in both directions, so a name turns back into the kind it was written from. A new kind
// needs a row here before it can cross.
constexpr std::array<std::pair<CallReply::Kind, std::string_view>, 4> kReplyKinds{{
    {CallReply::Kind::Resolved, "resolved"},
    {CallReply::Kind::Rejected, "rejected"},
    {CallReply::Kind::BadArguments, "bad-arguments"},
    {CallReply::Kind::NotFound, "not-found"},
}};

// The edge a window may have on the screens a desktop spans.
constexpr int kMaxCoordinate = 1 << 20;

// Both ends of the range are allowed: with a lowest of 1, the values 1 and 1048576 pass, 0 and
// 1048577 do not. The comparison is made in 64 bits, before the cast, so 4294967297 is refused and
// not cut down to 1.
std::optional<int> coordinate(const Json& object, const char* key, int lowest) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<int64_t>();
    if (value < lowest || value > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::expected<Json, std::string> read_message(std::string_view frame, Sender from) {
    // With exceptions turned off, text that does not parse gives a discarded value, which the next
    // line tests.
    auto message = Json::parse(frame, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::unexpected("not a JSON object");
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return std::unexpected("no type");
    const auto* known = find_type(type->get_ref<const std::string&>(), from);
    if (!known) return std::unexpected("no message of type '" + type->get<std::string>() + "' comes from there");
    // Fields that the table does not list are neither tested nor removed; they stay in the
    // returned object.
    for (const auto& field : known->fields) {
        if (field.key.empty()) break;
        const auto value = message.find(field.key);
        if (value == message.end() || !has_kind(*value, field.kind))
            return std::unexpected("'" + std::string(known->type) + "' without a proper '" + std::string(field.key) +
                                   "'");
    }
    return message;
}

Json place_json(const WindowPlace& place) {
    return {{"x", place.x},         {"y", place.y},         {"width", place.width},
            {"height", place.height}, {"above", place.above}, {"resume", place.resume}};
}

// All six fields must pass or there is no place at all. A width of 0 or a missing "resume" is
// enough to refuse it, and on_frame then keeps the place it had.
std::optional<WindowPlace> place_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto x = coordinate(value, "x", -kMaxCoordinate), y = coordinate(value, "y", -kMaxCoordinate);
    const auto width = coordinate(value, "width", 1), height = coordinate(value, "height", 1);
    const auto above = value.find("above");
    const auto resume = value.find("resume");
    if (!x || !y || !width || !height || above == value.end() || !above->is_boolean() || resume == value.end() ||
        !resume->is_string())
        return std::nullopt;
    return WindowPlace{*x, *y, *width, *height, above->get<bool>(), resume->get<std::string>()};
}

Json reply_json(const CallReply& reply) {
    for (const auto& [kind, name] : kReplyKinds) {
        if (kind == reply.kind) return {{"kind", name}, {"payload", reply.payload}};
    }
    // A kind without a row gives a JSON null, with neither "kind" nor "payload".
    return {};
}

// Expects an "answer" that read_message has passed, since at() and get_ref throw when a field is
// missing or is not a string. The name itself is not checked there, so an unknown one gives
// nothing here.
std::optional<CallReply> reply_from_json(const Json& message) {
    const auto& name = message.at("kind").get_ref<const std::string&>();
    for (const auto& [kind, known] : kReplyKinds) {
        if (known == name) return CallReply{kind, message.at("payload").get<std::string>()};
    }
    return std::nullopt;
}

}  // namespace calmora
