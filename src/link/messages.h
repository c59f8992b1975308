#pragma once
// What the core and the window process say to each other, one JSON object
// a frame, each with a "type" and the fields that type must carry. Each side
// has its own types, so each reads only its peer's and can only write its
// own. A frame that fails the table is refused whole, with a reason.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "link/call_reply.h"

namespace calmora {

// The core commands windows and answers calls.
enum class CoreSays { Start, Load, Show, Act, ResizeDrag, WidgetView, AlwaysOnTop, HistoryView, ChoosePath, Event,
                      Answer, Ping };

// The window process passes on page calls and says how its windows are.
enum class WindowsSay { Call, Window, Gone, Chosen, Pong, Log };

template <typename Type>
struct Message {
    Type type;
    nlohmann::json fields;  // the whole object, its "type" included
};

// The frame as a message whose fields have the types its type asks for;
// the reason otherwise.
std::expected<Message<CoreSays>, std::string> read_from_core(std::string_view frame);
std::expected<Message<WindowsSay>, std::string> read_from_windows(std::string_view frame);

// The frame for a message of `type` with `fields`, an object without "type".
std::string frame_of(CoreSays type, nlohmann::json fields);
std::string frame_of(WindowsSay type, nlohmann::json fields);

// The type's name as it crosses, for the log.
std::string_view name_of(CoreSays type);

// Where a window was and how it looked, kept by the core while no window
// process runs, so that the window comes back as it was.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool above = false;     // always on top
    std::string resume;     // the page's own state, as a query parameter ("view=widget")
    bool operator==(const WindowPlace&) const = default;
};

nlohmann::json place_json(const WindowPlace& place);
// Nothing for an object that is not a whole place of a plausible size.
std::optional<WindowPlace> place_from_json(const nlohmann::json& value);

using WindowPlaces = std::map<std::string, WindowPlace, std::less<>>;

// A page call's answer as it crosses, and back.
nlohmann::json reply_json(const CallReply& reply);
std::optional<CallReply> reply_from_json(const nlohmann::json& message);

}  // namespace calmora
