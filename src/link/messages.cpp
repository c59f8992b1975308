/*
 * Checks and writes the JSON frames that the core and the window process send each other. Two
 * tables, one per direction, give each message type the keys it must have and their kinds. Reading
 * parses a frame within limits, finds its type in the sender's table and checks the listed fields,
 * so that later code can take them without testing again. Writing adds the type's name to the
 * fields. The place and reply functions convert the structured values that some messages carry.
 */
#include "link/messages.h"

#include <array>

#include "base/frame_channel.h"
#include "link/json_limits.h"
#include "link/window_pages.h"

namespace calmora {

namespace {

using Json = nlohmann::json;

// A Label is one of the program's windows: the core keeps state by label,
// and only for windows there can be.
enum class Kind { String, Label, Count, Flag, Object, PathOrNull };

struct Field {
    std::string_view key;
    Kind kind;
};

// A form with fewer than four fields leaves the rest with an empty key, which is where the check
// of a message stops.
struct MessageForm {
    std::string_view type;
    std::array<Field, 4> fields;  // the unused ones have no key
};

// Every message the core sends, in the order of CoreSays.
constexpr std::array<MessageForm, 12> kCoreForms{{
    {"start", {{{"places", Kind::Object}, {"website", Kind::String}, {"release_after", Kind::Count}}}},
    {"load", {{{"label", Kind::Label}}}},
    {"show", {{{"label", Kind::Label}, {"reason", Kind::String}}}},
    {"act", {{{"label", Kind::Label}, {"action", Kind::String}}}},
    {"resize_drag", {{{"label", Kind::Label}, {"edge", Kind::String}}}},
    {"widget_view", {{{"enabled", Kind::Flag}}}},
    {"always_on_top", {{{"enabled", Kind::Flag}}}},
    {"history_view", {{{"enabled", Kind::Flag}}}},
    {"choose_path", {{{"request", Kind::Count}, {"suggested", Kind::String}}}},
    {"event", {{{"name", Kind::String}, {"payload", Kind::String}, {"key", Kind::String}}}},
    {"answer", {{{"call", Kind::Count}, {"kind", Kind::String}, {"payload", Kind::String}}}},
    {"ping", {{{"seq", Kind::Count}}}},
}};
// Holds only while Ping is the last value of CoreSays. It notices a missing entry but not two
// swapped ones, so the order has to be kept by hand.
static_assert(kCoreForms.size() == static_cast<size_t>(CoreSays::Ping) + 1);

// Every message the window process sends, in the order of WindowsSay.
constexpr std::array<MessageForm, 6> kWindowsForms{{
    {"call", {{{"call", Kind::Count}, {"label", Kind::Label}, {"uri", Kind::String}, {"message", Kind::String}}}},
    {"window", {{{"label", Kind::Label}, {"shown", Kind::Flag}, {"place", Kind::Object}}}},
    {"gone", {{{"label", Kind::Label}}}},
    {"chosen", {{{"request", Kind::Count}, {"path", Kind::PathOrNull}}}},
    {"pong", {{{"seq", Kind::Count}}}},
    {"log", {{{"line", Kind::String}}}},
}};
// Likewise, Log has to stay the last value of WindowsSay.
static_assert(kWindowsForms.size() == static_cast<size_t>(WindowsSay::Log) + 1);

bool has_kind(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::String: return value.is_string();
        // A string for which `page_of` gives an empty page is refused here, before any state can
        // be kept under it.
        case Kind::Label: return value.is_string() && !page_of(value.get_ref<const std::string&>()).empty();
        // The parser stores a plain non-negative integer as unsigned: 5 passes, while -1, 5.0 and
        // "5" do not.
        case Kind::Count: return value.is_number_unsigned();
        case Kind::Flag: return value.is_boolean();
        case Kind::Object: return value.is_object();
        case Kind::PathOrNull: return value.is_null() || value.is_string();
    }
    return false;
}

// Depth is bounded too: a value is copied and written out recursively.
template <typename Type, size_t N>
std::expected<Message<Type>, std::string> read_of(std::string_view frame, const std::array<MessageForm, N>& forms) {
    auto message = parse_limited_json(frame, FrameChannel::kMaxFrame);
    // Bad syntax, a frame that is too long and one nested too deeply all arrive here as a
    // discarded value.
    if (message.is_discarded() || !message.is_object()) return std::unexpected("not a JSON object");
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return std::unexpected("no type");
    // A reference into `message`, so it must not be used once `message` has been moved into the
    // result.
    const auto& name = type->get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i) {
        if (forms[i].type != name) continue;
        // The first missing or ill-typed field refuses the whole message. Keys the form does not
        // list are not looked at and stay in the result.
        for (const auto& field : forms[i].fields) {
            if (field.key.empty()) break;
            const auto value = message.find(field.key);
            if (value == message.end() || !has_kind(*value, field.kind))
                return std::unexpected("'" + name + "' without a proper '" + std::string(field.key) + "'");
        }
        // The position in the table becomes the enum value: "show", at index 2, is the third value
        // of CoreSays.
        return Message<Type>{static_cast<Type>(i), std::move(message)};
    }
    return std::unexpected("no message of type '" + name + "' comes from there");
}

// A null `fields` turns into an object here, so a message without fields can be written too; an
// array or a string would make this throw. `dump` also throws when a string is not valid UTF-8.
std::string write_of(std::string_view type, Json fields) {
    fields["type"] = type;
    return fields.dump();
}

// Used for writing and for reading, so both directions agree on the words.
constexpr std::array<std::pair<CallReply::Kind, std::string_view>, 4> kReplyKinds{{
    {CallReply::Kind::Resolved, "resolved"},
    {CallReply::Kind::Rejected, "rejected"},
    {CallReply::Kind::BadArguments, "bad-arguments"},
    {CallReply::Kind::NotFound, "not-found"},
}};

// Far more than the page's own state ever holds ("view=widget").
constexpr std::size_t kMaxResumeBytes = 256;

// The edge a window may have on the screens a desktop spans.
constexpr int kMaxCoordinate = 1 << 20;

std::optional<int> coordinate(const Json& object, const char* key, int lowest) {
    const auto found = object.find(key);
    // A number written with a fraction, even 10.0, is not an integer and is refused.
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<int64_t>();
    // Compared as 64 bits, before the cast to int could cut anything off: 1048576 passes, 1048577
    // does not.
    if (value < lowest || value > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::expected<Message<CoreSays>, std::string> read_from_core(std::string_view frame) {
    return read_of<CoreSays>(frame, kCoreForms);
}

std::expected<Message<WindowsSay>, std::string> read_from_windows(std::string_view frame) {
    return read_of<WindowsSay>(frame, kWindowsForms);
}

std::string frame_of(CoreSays type, Json fields) { return write_of(name_of(type), std::move(fields)); }

std::string frame_of(WindowsSay type, Json fields) {
    return write_of(kWindowsForms[static_cast<size_t>(type)].type, std::move(fields));
}

// `type` is used as an index without a check, so it must be a real enumerator. The view refers to
// the constant table and stays valid.
std::string_view name_of(CoreSays type) { return kCoreForms[static_cast<size_t>(type)].type; }

// `place_from_json` demands each of these keys, so a key added or renamed here has to change there
// too.
Json place_json(const WindowPlace& place) {
    return {{"x", place.x},         {"y", place.y},         {"width", place.width},
            {"height", place.height}, {"above", place.above}, {"resume", place.resume}};
}

std::optional<WindowPlace> place_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    // A corner may be negative, as a screen can lie left of or above the origin; a width or height
    // starts at 1.
    const auto x = coordinate(value, "x", -kMaxCoordinate), y = coordinate(value, "y", -kMaxCoordinate);
    const auto width = coordinate(value, "width", 1), height = coordinate(value, "height", 1);
    const auto above = value.find("above");
    const auto resume = value.find("resume");
    // The `end()` tests come before the iterators are used. One bad field refuses the whole place:
    // nothing is filled in with a default.
    if (!x || !y || !width || !height || above == value.end() || !above->is_boolean() || resume == value.end() ||
        !resume->is_string() || resume->get_ref<const std::string&>().size() > kMaxResumeBytes)
        return std::nullopt;
    return WindowPlace{*x, *y, *width, *height, above->get<bool>(), resume->get<std::string>()};
}

Json reply_json(const CallReply& reply) {
    for (const auto& [kind, name] : kReplyKinds) {
        if (kind == reply.kind) return {{"kind", name}, {"payload", reply.payload}};
    }
    // Reached only by a kind that the table lacks; the result is then JSON null.
    return {};
}

std::optional<CallReply> reply_from_json(const Json& message) {
    // Expects a message whose `kind` and `payload` have already been checked to be strings, as
    // reading an "answer" does: a missing key or another type throws here.
    const auto& name = message.at("kind").get_ref<const std::string&>();
    for (const auto& [kind, known] : kReplyKinds) {
        if (known == name) return CallReply{kind, message.at("payload").get<std::string>()};
    }
    // The form asks only that `kind` be a string, so an unknown word gets this far and yields
    // nothing.
    return std::nullopt;
}

}  // namespace calmora
