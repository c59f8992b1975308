// What crosses between the core and the window process: each side reads
// only whole messages of its peer's types, and places and answers survive
// the crossing.

#include "bridge/window_messages.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

TEST(WindowMessages, EachSideReadsOnlyWholeMessagesOfItsPeersTypes) {
    // The two rows with type `show` and label `alert` differ in sender as well as reason, and the
    // sender decides: the type is checked against who speaks. A field of the wrong kind is refused
    // by name, as with -1 for `call` or an object where `message` must be a string. The last row
    // lacks its closing brace and gets the same refusal as an array.
    const struct {
        const char* frame;
        Sender from;
        const char* refusal;  // empty: read
    } cases[] = {
        {R"({"type":"show","label":"alert","reason":"overtime"})", Sender::Core, ""},
        {R"({"type":"call","call":7,"label":"main","uri":"calmora://app/index.html","message":"{}"})",
         Sender::Windows, ""},
        {R"({"type":"chosen","request":1,"path":null})", Sender::Windows, ""},
        {R"({"type":"chosen","request":1,"path":"/home/a/x.csv"})", Sender::Windows, ""},
        // A window process may not command windows, nor the core make calls.
        {R"({"type":"show","label":"alert","reason":"x"})", Sender::Windows,
         "no message of type 'show' comes from there"},
        {R"({"type":"call","call":1,"label":"main","uri":"u","message":"{}"})", Sender::Core,
         "no message of type 'call' comes from there"},
        {R"({"type":"call","call":-1,"label":"main","uri":"u","message":"{}"})", Sender::Windows,
         "'call' without a proper 'call'"},
        {R"({"type":"call","call":1,"label":"main","uri":"u","message":{}})", Sender::Windows,
         "'call' without a proper 'message'"},
        {R"({"type":"window","label":"main","shown":1,"place":{}})", Sender::Windows,
         "'window' without a proper 'shown'"},
        {R"({"type":7})", Sender::Windows, "no type"},
        {R"(["call"])", Sender::Windows, "not a JSON object"},
        {R"({"type":"pong","seq":1)", Sender::Windows, "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto message = read_message(c.frame, c.from);
        // error() may be called only when there is no message, hence the two branches. In the
        // second, a frame that was read by mistake compares as "read", so the test fails with a
        // clear text instead of touching an error that is not there.
        if (*c.refusal == '\0')
            EXPECT_TRUE(message) << message.error();
        else
            EXPECT_EQ(message ? "read" : message.error(), c.refusal);
    }
}

TEST(WindowMessages, APlaceCrossesWholeOrNotAtAll) {
    // The negative x is deliberate: a screen to the left of the origin has such coordinates, and
    // they must come back unchanged.
    const WindowPlace place{-1920, 40, 380, 520, true, "view=widget"};
    EXPECT_EQ(place_from_json(place_json(place)), place);
    // Apart from the fault named in `why`, the object rows hold acceptable values, so a refusal
    // can be put down to that fault. 1 << 30 is 1073741824, which still fits an int: it is refused
    // for its size, not because it overflows. The empty array is written out because bare braces
    // would make a null.
    const struct {
        const char* why;
        nlohmann::json value;
    } refused[] = {
        {"no size", {{"x", 0}, {"y", 0}, {"above", false}, {"resume", ""}}},
        {"a width of nothing", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"past any screen", {{"x", 0}, {"y", 0}, {"width", 1 << 30}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"a fraction", {{"x", 0.5}, {"y", 0}, {"width", 5}, {"height", 5}, {"above", false}, {"resume", ""}}},
        {"no resume", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"above", false}}},
        {"not an object", nlohmann::json::array()},
    };
    for (const auto& c : refused) EXPECT_FALSE(place_from_json(c.value)) << c.why;
}

TEST(WindowMessages, EveryKindOfAnswerCrossesAndBack) {
    for (const auto kind : {CallReply::Kind::Resolved, CallReply::Kind::Rejected, CallReply::Kind::BadArguments,
                            CallReply::Kind::NotFound}) {
        // The payload is itself JSON text, so its quotes are part of the value. dump() escapes
        // them inside the frame, and they must come back as the same six characters, not as a
        // parsed string.
        auto message = reply_json({kind, "\"text\""});
        // reply_json gives the answer's content alone. The type and the number of the call it
        // answers are added here, to make a whole message that read_message can take from the
        // core.
        message["type"] = "answer";
        message["call"] = 1;
        const auto read = read_message(message.dump(), Sender::Core);
        // The following lines dereference the result, so a failure has to end the test here and
        // not merely be noted.
        ASSERT_TRUE(read) << read.error();
        const auto reply = reply_from_json(*read);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->kind, kind);
        EXPECT_EQ(reply->payload, "\"text\"");
    }
    // The payload is present and a string, so only the unknown kind can cause the refusal.
    EXPECT_FALSE(reply_from_json({{"kind", "granted"}, {"payload", ""}}));
}

}  // namespace
}  // namespace calmora
