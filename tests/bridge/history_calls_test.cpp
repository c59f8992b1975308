// The history's calls through the bridge, on a real phase log: the page's
// arguments checked, the log's answers as the page reads them, and the
// export and the deletion through the desktop.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bridge/bridge.h"
#include "support/call_now.h"
#include "db/history.h"
#include "support/recording_desktop.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace calmora {
namespace {

using Kind = CallReply::Kind;
using Json = nlohmann::json;

// Holds a phase log filled with two days of known rows, and the context the calls run on. The
// constructor's body runs once the members below it are built, so the data folder exists by the
// time the log is opened in it.
class HistoryCalls : public testing::Test {
protected:
    HistoryCalls() {
        stats_.db = std::move(*PhaseLog::open((data_.path() / "calmora.db").string()));
        auto& log = *stats_.db;
        // Three phases follow one another on the first day, 2700, 300 and 600 seconds long. The
        // fourth starts at 90000, past the day's end at 86400, so a query for one day must leave
        // it out.
        log.log_phase("active", 3600, 6300);
        log.log_phase("overtime", 6300, 6600);
        log.log_phase("break", 6600, 7200);
        log.log_phase("active", 90'000, 91'000);
        log_event(log, {6300, "shown", std::nullopt});
        log_event(log, {6310, "postponed", 20});
    }
    CallReply call(std::string_view name, const Json& args) {
        // A braced list of pairs that begin with a string becomes a JSON object, while a list of
        // numbers stays an array. The callers' {{"bounds", {0, 86'400}}} relies on both.
        const Json message{{"id", 1}, {"cmd", name}, {"args", args}};
        return test::call_now("main", "calmora://app/index.html", message.dump(), ctx_);
    }

    // The exported times are expected with +00:00, so the zone is pinned rather than taken from
    // the machine.
    test::TimeZone zone_{"UTC"};
    test::TempDir data_;
    SharedTimer timer_;
    StatsConnection stats_;
    test::RecordingDesktop desktop_;
    SettingsStores stores_{data_.path()};
    CallContext ctx_{timer_, stats_, desktop_, stores_, "https://calmora.app", {}};
};

TEST_F(HistoryCalls, TotalsPerSpanAndOneDaysRows) {
    // Three boundaries make two spans, 0 to 86400 and 86400 to 172800. Overtime has its own total
    // and does not count as another active session.
    auto reply = call("get_history_totals", {{"bounds", {0, 86'400, 172'800}}});
    ASSERT_EQ(reply.kind, Kind::Resolved) << reply.payload;
    EXPECT_EQ(Json::parse(reply.payload),
              Json::parse(R"([{"activeSecs":2700,"overtimeSecs":300,"breakSecs":600,"activeSessions":1},
                              {"activeSecs":1000,"overtimeSecs":0,"breakSecs":0,"activeSessions":1}])"));

    reply = call("get_history_day", {{"from", 0}, {"to", 86'400}});
    ASSERT_EQ(reply.kind, Kind::Resolved) << reply.payload;
    const auto day = Json::parse(reply.payload);
    // Three of the four logged phases, as the one at 90000 belongs to the next day.
    ASSERT_EQ(day["phases"].size(), 3u);
    EXPECT_EQ(day["phases"][0], Json::parse(R"({"phase":"active","started":3600,"ended":6300,"duration":2700})"));
    EXPECT_EQ(day["events"], Json::parse(R"([{"at":6300,"event":"shown","minutes":null},
                                             {"at":6310,"event":"postponed","minutes":20}])"));
}

TEST_F(HistoryCalls, BoundsThatAreNotWholeSecondsAreRefused) {
    // One entry too many, and all zeros, so the list does not ascend either. The expected message
    // is the one about the list's size, so that check has to come before the one on order.
    const Json too_many(Json::array_t(kMaxBoundaries + 1, 0));
    // In turn: not a list, a fraction, a number given as text, 2^64 - 1, which does not fit a
    // signed 64-bit integer, and the overlong list.
    for (const Json& bounds : {Json("0,86400"), Json{0, 1.5}, Json{0, "86400"}, Json{0, 18446744073709551615u},
                               too_many}) {
        // Cut to 60 characters, or the overlong list would fill the trace.
        SCOPED_TRACE(bounds.dump().substr(0, 60));
        const auto reply = call("get_history_totals", {{"bounds", bounds}});
        EXPECT_EQ(reply.kind, Kind::Rejected);
        EXPECT_EQ(reply.payload, R"("bounds must be a list of at most 400 whole seconds")");
    }
    // Both values are whole seconds, so this list gets past the first check and is refused for its
    // order, with a message of its own.
    const auto reply = call("get_history_totals", {{"bounds", {86'400, 0}}});
    EXPECT_EQ(reply.payload, R"("boundaries must ascend")");
}

TEST_F(HistoryCalls, ExportSavesWhereThePersonChoseAndCancellingSavesNothing) {
    // No export_path is set yet, which the recording desktop treats as a dialog closed without a
    // choice. That is an answer of null and not an error.
    auto reply = call("export_history", Json::object());
    EXPECT_EQ(reply.payload, "null");  // cancelled
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"save calmora-history.csv"});

    desktop_.export_path = data_.path() / "out.csv";
    reply = call("export_history", Json::object());
    ASSERT_EQ(reply.kind, Kind::Resolved) << reply.payload;
    EXPECT_EQ(reply.payload, Json(desktop_.export_path->string()).dump());
    std::ifstream saved(*desktop_.export_path);
    std::stringstream text;
    text << saved.rdbuf();
    // The phases alone are exported, without the two events. The last row ends at 91000, which is
    // 86400 + 4600 seconds: 01:16:40 on the second day.
    EXPECT_EQ(text.str(),
              "phase,started,ended,duration_secs\n"
              "active,1970-01-01T01:00:00+00:00,1970-01-01T01:45:00+00:00,2700\n"
              "overtime,1970-01-01T01:45:00+00:00,1970-01-01T01:50:00+00:00,300\n"
              "break,1970-01-01T01:50:00+00:00,1970-01-01T02:00:00+00:00,600\n"
              "active,1970-01-02T01:00:00+00:00,1970-01-02T01:16:40+00:00,1000\n");
    // After a successful save no partial file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "out.csv.part"));

    // The missing folder is not created for the export; the call is refused instead.
    desktop_.export_path = data_.path() / "no-such-folder" / "out.csv";
    reply = call("export_history", Json::object());
    EXPECT_EQ(reply.kind, Kind::Rejected);
}

// The save dialog is the window process's: the call is answered when the
// person has chosen, and nothing waits for that meanwhile.
TEST_F(HistoryCalls, TheExportIsAnsweredOnceThePersonHasChosen) {
    // Makes the desktop hold on to the callback instead of answering at once, so the test can play
    // the person who chooses later.
    desktop_.keep_choice = true;
    std::vector<CallReply> replies;
    const Json message{{"id", 1}, {"cmd", "export_history"}, {"args", Json::object()}};
    // Routed directly, because call() has to return a reply and here there is none yet when
    // routing returns.
    route_bridge_call("main", "calmora://app/index.html", message.dump(), ctx_,
                      [&](const CallReply& reply) { replies.push_back(reply); });
    EXPECT_TRUE(replies.empty());
    ASSERT_TRUE(desktop_.kept_choice);
    desktop_.kept_choice(data_.path() / "later.csv");
    // Exactly one reply: the callback must neither be dropped nor run twice.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, Json((data_.path() / "later.csv").string()).dump());
    EXPECT_TRUE(std::filesystem::exists(data_.path() / "later.csv"));
}

TEST_F(HistoryCalls, DeleteEmptiesTheHistoryAndTheWindowMakesRoomForIt) {
    ASSERT_EQ(call("delete_history", Json::object()).payload, "null");
    // The range runs past 91000, the end of the last logged phase, so rows left on either day
    // would show.
    EXPECT_EQ(Json::parse(call("get_history_day", {{"from", 0}, {"to", 200'000}}).payload),
              Json::parse(R"({"phases":[],"events":[]})"));

    EXPECT_EQ(call("set_history_view", {{"enabled", true}}).payload, "null");
    EXPECT_EQ(call("set_history_view", {{"enabled", false}}).payload, "null");
    // The whole list is compared, so delete_history must have added no entry of its own.
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"history on", "history off"}));
}

}  // namespace
}  // namespace calmora
