#pragma once
// What the core and the window process say to each other, one JSON object
// a frame, each with a "type" and the fields that type must carry. Either
// side checks every frame it reads against this table before it acts on it:
// a frame that fails is refused whole, with a reason.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/call_reply.h"

namespace calmora {

// Who sent a frame: each side speaks only its own types.
enum class Sender { Core, Windows };

// The frame as an object whose fields have the types its "type" asks for;
// the reason otherwise.
std::expected<nlohmann::json, std::string> read_message(std::string_view frame, Sender from);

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
