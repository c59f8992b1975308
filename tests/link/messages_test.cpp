// What crosses between the core and the window process: each side reads
// only whole messages of its peer's types, and places and answers survive
// the crossing.

#include "link/messages.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

// Picks the reader for a row: Core goes to read_from_core, Windows to read_from_windows, so the
// same frame can pass from one side and be refused from the other.
enum class From { Core, Windows };

// Why a frame was refused; empty when it was read.
template <typename Read>
std::string refusal(const Read& read) {
    return read ? "" : read.error();
}

// Errors are compared as whole strings, so rewording one in the readers breaks rows here. A type
// the side does not send is refused by name, and a known type with a bad field names that field. A
// frame that is cut short, or that parses to an array, is no JSON object, and a type that is not a
// string counts as none. Labels are matched by case: "main" passes where "Main" does not.
TEST(WindowMessages, EachSideReadsOnlyWholeMessagesOfItsPeersTypes) {
    const struct {
        const char* frame;
        From from;
        const char* refusal;  // empty: read
    } cases[] = {
        {R"({"type":"show","label":"alert","reason":"overtime"})", From::Core, ""},
        {R"({"type":"call","call":7,"label":"main","uri":"calmora://app/index.html","message":"{}"})", From::Windows,
         ""},
        {R"({"type":"chosen","request":1,"path":null})", From::Windows, ""},
        {R"({"type":"chosen","request":1,"path":"/home/a/x.csv"})", From::Windows, ""},
        // A window process may not command windows, nor the core make calls.
        {R"({"type":"show","label":"alert","reason":"x"})", From::Windows, "no message of type 'show' comes from there"},
        {R"({"type":"call","call":1,"label":"main","uri":"u","message":"{}"})", From::Core,
         "no message of type 'call' comes from there"},
        {R"({"type":"steal","what":"everything"})", From::Core, "no message of type 'steal' comes from there"},
        {R"({"type":"call","call":-1,"label":"main","uri":"u","message":"{}"})", From::Windows,
         "'call' without a proper 'call'"},
        {R"({"type":"call","call":1,"label":"main","uri":"u","message":{}})", From::Windows,
         "'call' without a proper 'message'"},
        {R"({"type":"window","label":"main","shown":1,"place":{}})", From::Windows, "'window' without a proper 'shown'"},
        // Only the program's own windows: the core keeps state by label.
        {R"({"type":"window","label":"main","shown":true,"place":{}})", From::Windows, ""},
        {R"({"type":"window","label":"made-up","shown":true,"place":{}})", From::Windows,
         "'window' without a proper 'label'"},
        {R"({"type":"gone","label":"Main"})", From::Windows, "'gone' without a proper 'label'"},
        {R"({"type":"call","call":1,"label":"","uri":"u","message":"{}"})", From::Windows,
         "'call' without a proper 'label'"},
        {R"({"type":"show","label":"made-up","reason":"x"})", From::Core, "'show' without a proper 'label'"},
        {R"({"type":7})", From::Windows, "no type"},
        {R"(["call"])", From::Windows, "not a JSON object"},
        {R"({"type":"pong","seq":1)", From::Windows, "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto error =
            c.from == From::Core ? refusal(read_from_core(c.frame)) : refusal(read_from_windows(c.frame));
        EXPECT_EQ(error, c.refusal);
    }
}

// A frame nested deeper than any message is refused before anything copies
// it: copying and writing out a value recurse.
TEST(WindowMessages, AFrameNestedTooDeeplyIsRefusedWhole) {
    // The brackets balance, so the frame is well-formed JSON and it is the depth of 100000 that
    // earns the refusal. The error is the same as for a frame that does not parse.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto frame = R"({"type":"pong","seq":1,"extra":)" + deep + "}";
    EXPECT_EQ(refusal(read_from_windows(frame)), "not a JSON object");
}

// Every type is written under its own name and read back as itself.
TEST(WindowMessages, EveryTypeCrossesUnderItsOwnName) {
    // The test passes only seq: frame_of adds the type, and the reader leaves it among the fields,
    // which is why the comparison below expects both.
    const auto pong = read_from_windows(frame_of(WindowsSay::Pong, {{"seq", 3}}));
    ASSERT_TRUE(pong) << pong.error();
    EXPECT_EQ(pong->type, WindowsSay::Pong);
    EXPECT_EQ(pong->fields, nlohmann::json({{"type", "pong"}, {"seq", 3}}));
    const auto event = read_from_core(frame_of(CoreSays::Event, {{"name", "tick"}, {"payload", "{}"}, {"key", ""}}));
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ(event->type, CoreSays::Event);
    EXPECT_EQ(name_of(CoreSays::ResizeDrag), "resize_drag");
}

TEST(WindowMessages, APlaceCrossesWholeOrNotAtAll) {
    // The negative x has to survive, since a monitor to the left of the first one has such
    // coordinates.
    const WindowPlace place{-1920, 40, 380, 520, true, "view=widget"};
    EXPECT_EQ(place_from_json(place_json(place)), place);
    const struct {
        const char* why;
        // Each object below spoils one thing in an otherwise whole place, so a row that gets
        // through points to the check that failed. The nested braces become a JSON object because
        // every element is a pair that starts with a string; the last row calls array() to get
        // something else.
        nlohmann::json value;
    } refused[] = {
        {"no size", {{"x", 0}, {"y", 0}, {"above", false}, {"resume", ""}}},
        {"a width of nothing", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"past any screen", {{"x", 0}, {"y", 0}, {"width", 1 << 30}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"a fraction", {{"x", 0.5}, {"y", 0}, {"width", 5}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"no resume", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"above", false}}},
        {"a resume longer than any page's state",
         {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"above", false}, {"resume", std::string(257, 'v')}}},
        {"not an object", nlohmann::json::array()},
    };
    for (const auto& c : refused) EXPECT_FALSE(place_from_json(c.value)) << c.why;
}

TEST(WindowMessages, EveryKindOfAnswerCrossesAndBack) {
    for (const auto kind : {CallReply::Kind::Resolved, CallReply::Kind::Rejected, CallReply::Kind::BadArguments,
                            CallReply::Kind::NotFound}) {
        // The payload is itself JSON text, quotes included, so they have to be escaped in the
        // frame and come back unchanged.
        auto fields = reply_json({kind, "\"text\""});
        // The call number is set beside what reply_json writes, and reply_from_json later picks
        // the reply out of the fields as read, with the call number still among them.
        fields["call"] = 1;
        const auto read = read_from_core(frame_of(CoreSays::Answer, fields));
        ASSERT_TRUE(read) << read.error();
        const auto reply = reply_from_json(read->fields);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->kind, kind);
        EXPECT_EQ(reply->payload, "\"text\"");
    }
    // An unknown kind gives no reply at all instead of falling back to one of the four.
    EXPECT_FALSE(reply_from_json({{"kind", "granted"}, {"payload", ""}}));
}

}  // namespace
}  // namespace calmora
