/*
 * Checks the log's totals, its phase and event lists, pruning and deletion against temporary
 * database files. Rows go in through PhaseLog, sums are asked for over spans of seconds, and the
 * broadest test compares them with a plain sum over a list of rows kept beside the log. A span
 * holds its start but not its end, and a phase counts whole in the span its start lies in. The
 * sums kept by quarter of an hour (900 seconds) must agree with the rows, so totals are asked for
 * after rows are moved, removed and pruned.
 */
#include "db/history.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "db/schema.h"
#include "support/temp_dir.h"

namespace calmora {

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it has to stand beside Stats and outside the one below.
void PrintTo(const Stats& s, std::ostream* out) {
    *out << "{" << s.active_secs << ", " << s.overtime_secs << ", " << s.break_secs << ", " << s.active_sessions
         << "}";
}

namespace {

using test::TempDir;

struct Row {
    std::string phase;
    int64_t started, ended;
};

// What the totals must be: the rows summed one by one.
std::vector<Stats> summed(const std::vector<Row>& rows, const std::vector<int64_t>& boundaries) {
    std::vector<Stats> days(boundaries.size() - 1);
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        for (const auto& phase : {"active", "overtime", "break"}) {
            int64_t secs = 0, count = 0;
            for (const auto& row : rows) {
                // Only the start decides: with boundaries 0, 900, 1800 a row from 850 to 1000 adds
                // all its 150 seconds to the first span.
                if (row.phase != phase || row.started < boundaries[i] || row.started >= boundaries[i + 1]) continue;
                secs += row.ended - row.started;
                ++count;
            }
            if (count > 0) days[i].add(phase, secs, count);
        }
    }
    return days;
}

class History : public testing::Test {
protected:
    // Throws because an ASSERT cannot leave a function that returns a value; GoogleTest turns the
    // exception into a failure of the test.
    PhaseLog open() {
        auto log = PhaseLog::open(path_);
        if (!log) throw std::runtime_error(log.error());
        return std::move(*log);
    }
    TempDir dir_;
    std::string path_ = (dir_.path() / "calmora.db").string();
};

// Midnights fall on quarters of an hour, and the quarters are kept in step
// with the rows through every way a row changes: added, its end moved, taken
// back, pruned. Spans off the quarters are summed from the rows.
TEST_F(History, TotalsAgreeWithTheRowsThroughEveryChange) {
    auto log = open();
    constexpr int64_t kDay = 86'400, kStart = 1'774'735'200;  // a midnight in UTC+2
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    std::mt19937 random(7);
    std::vector<Row> rows;
    std::vector<int64_t> ids;
    const char* phases[] = {"active", "overtime", "break"};
    for (int i = 0; i < 600; ++i) {
        const int64_t started = kStart - kDay + static_cast<int64_t>(random() % (5 * kDay));
        // Lengths run from -100 to 4899 seconds, so a row may end before it starts or reach over
        // several quarters.
        const Row row{phases[random() % 3], started, started + static_cast<int64_t>(random() % 5000) - 100};
        rows.push_back(row);
        ids.push_back(*log.log_phase(row.phase, row.started, row.ended));
    }
    ASSERT_TRUE(*log.end_phase(ids[10], rows[10].phase, rows[10].started, rows[10].started + 9999));
    rows[10].ended = rows[10].started + 9999;
    ASSERT_TRUE(log.forget_phase(ids[11], rows[11].phase, rows[11].started));
    // From index 11 on, rows and ids no longer match; ids is not used again.
    rows.erase(rows.begin() + 11);
    const int64_t cutoff = kStart - kDay / 2;
    log.prune_before(cutoff);
    // The same rule as the pruning: the end decides, so a row that starts before the cutoff and
    // ends at or after it stays.
    std::erase_if(rows, [&](const Row& row) { return row.ended < cutoff; });

    // The last two asks reach the limits of int64_t, where rounding a boundary outward to a
    // multiple of 900 would overflow.
    const std::vector<std::vector<int64_t>> asks = {
        {kStart, kStart + kDay, kStart + 2 * kDay, kStart + 3 * kDay},   // days
        {kStart - kDay, kStart + 23 * 3600, kStart + 48 * 3600},         // a day of 23 hours
        {kStart, kStart + 7 * kDay},                                     // a week
        {kStart + 17, kStart + kDay + 4000},                             // off the quarters
        {kStart - 5'400 - 2 * kDay, kStart - 5'400, kStart + 5 * kDay},  // the whole log and more
        {kMin, kStart + 17, kStart + kDay + 899, kMax},                  // every moment there is
        {kMin, kMin + 1, kMax - 1, kMax},
    };
    for (const auto& boundaries : asks) {
        SCOPED_TRACE(testing::PrintToString(boundaries));
        const auto totals = totals_between(log, boundaries);
        ASSERT_TRUE(totals) << totals.error();
        EXPECT_EQ(*totals, summed(rows, boundaries));
    }
    // Since a moment, leaving out a phase still in progress.
    const auto without = rows;
    // Starts after each of the moments asked about below, so every ask covers it: the two totals
    // differ by its 60 seconds and one session.
    rows.push_back({"active", kStart + kDay + 30, kStart + kDay + 90});
    const auto in_progress = *log.log_phase(rows.back().phase, rows.back().started, rows.back().ended);
    for (const int64_t since : {kMin, kStart - kDay + 1, kStart + 17, kStart + kDay}) {
        SCOPED_TRACE(since);
        EXPECT_EQ(*log.totals_since(since), summed(rows, {since, kMax})[0]);
        EXPECT_EQ(*log.totals_since(since, in_progress), summed(without, {since, kMax})[0]);
    }
}

// A span as wide as the whole log reads the quarters' sums, and the rows
// only where it covers part of a quarter: sums set apart from their rows
// show which was read.
TEST_F(History, WideSpansReadTheQuartersAndTheRowsOnlyAtTheirEnds) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    auto log = open();
    // The three rows fall in the quarters from 900, 1800 and 2700 and hold 100, 300 and 50
    // seconds.
    ASSERT_TRUE(log.log_phase("active", 950, 1050));
    ASSERT_TRUE(log.log_phase("break", 1850, 2150));
    const auto last = log.log_phase("active", 2750, 2800);
    ASSERT_TRUE(last);
    // The quarters now say 5100, 5300 and 5050 while the rows are as they were, so each 5000 in a
    // result is one quarter read. Active over everything is 5100 + 5050 = 10150.
    ASSERT_TRUE(log.exec("UPDATE phase_quarters SET secs = secs + 5000"));

    EXPECT_EQ(*log.totals_since(kMin), (Stats{10'150, 0, 5'300, 2}));
    // The quarter from 900 is covered only from 1000, so its rows are read; the one there started
    // at 950 and drops out, leaving 5050 and 5300.
    EXPECT_EQ(*log.totals_since(1000), (Stats{5'050, 0, 5'300, 1}));
    // The row left out takes its own 50 seconds off the sum: 10150 - 50 = 10100, and one session.
    EXPECT_EQ(*log.totals_since(0, *last), (Stats{10'100, 0, 5'300, 1}));
    // The first span ends inside the quarter from 900, so the row itself gives 100 and not 5100.
    EXPECT_EQ(*totals_between(log, std::vector<int64_t>{kMin + 1, 1000, kMax}),
              (std::vector<Stats>{{100, 0, 0, 1}, {5'050, 0, 5'300, 1}}));
}

// A log from before the history: its quarters are summed from its rows
// when it opens, and the new table is there for break-window events.
TEST_F(History, AnOlderLogGetsItsQuartersAndKeepsItsRows) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
        SqlitePtr old(raw);
        ASSERT_EQ(sqlite3_exec(old.get(),
                               "CREATE TABLE phases (id INTEGER PRIMARY KEY AUTOINCREMENT, phase TEXT NOT NULL,"
                               " started INTEGER NOT NULL, ended INTEGER NOT NULL, duration INTEGER NOT NULL);"
                               "CREATE INDEX idx_phases_started ON phases(started);"
                               "INSERT INTO phases (phase, started, ended, duration) VALUES"
                               " ('active', 900, 2700, 1800), ('break', 2700, 3000, 300), ('active', 3600, 3700, 100);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    {
        // Read only, as it is: summed from its rows.
        auto read_only = PhaseLog::open_read_only(path_);
        ASSERT_TRUE(read_only);
        const auto totals = totals_between(*read_only, std::vector<int64_t>{0, 3600, 7200});
        ASSERT_TRUE(totals) << totals.error();
        // The row that starts at 3600 belongs to the second span.
        EXPECT_EQ((*totals)[0], (Stats{1800, 0, 300, 1}));
    }
    auto log = open();
    const auto totals = totals_between(log, std::vector<int64_t>{0, 3600, 7200});
    ASSERT_TRUE(totals) << totals.error();
    EXPECT_EQ(*totals, (std::vector<Stats>{{1800, 0, 300, 1}, {100, 0, 0, 1}}));
    ASSERT_TRUE(log_event(log, {3000, "shown", std::nullopt}));
    const auto phases = phases_between(log, 0, 7200);
    ASSERT_TRUE(phases);
    EXPECT_EQ(phases->size(), 3u);
}

TEST_F(History, EventsAreKeptAndPrunedLikeThePhases) {
    auto log = open();
    for (const BreakWindowEvent& event : std::vector<BreakWindowEvent>{
             {100, "shown", std::nullopt}, {160, "postponed", 10}, {900, "shown", std::nullopt},
             {950, "dismissed", std::nullopt}, {2000, "break", std::nullopt}}) {
        ASSERT_TRUE(log_event(log, event));
    }
    auto events = events_between(log, 150, 2000);
    ASSERT_TRUE(events);
    // The events at 160, 900 and 950 are in; 2000 is the end of the span and stays out.
    ASSERT_EQ(events->size(), 3u);
    EXPECT_EQ((*events)[0].event, "postponed");
    EXPECT_EQ((*events)[0].minutes, 10);
    // An event without minutes reads back as none, not as 0.
    EXPECT_EQ((*events)[1].minutes, std::nullopt);

    log.prune_before(900);
    events = events_between(log, 0, 10'000);
    ASSERT_TRUE(events);
    // Again three, but not the same ones: 100 and 160 are pruned, and 900 stays because it lies
    // exactly at the cutoff.
    EXPECT_EQ(events->size(), 3u);
}

TEST_F(History, AsksBeyondTheBoundsAreRefusedWithAText) {
    auto log = open();
    // One more than the limit and all equal, so the expected text also shows that the count is
    // tested before the order.
    const std::vector<int64_t> too_many(kMaxBoundaries + 1, 0);
    const struct {
        std::vector<int64_t> boundaries;
        std::string error;
    } cases[] = {
        {{}, "at least two boundaries are needed"},
        {{5}, "at least two boundaries are needed"},
        {{0, 900, 900}, "boundaries must ascend"},
        {{1800, 900}, "boundaries must ascend"},
        {too_many, "at most 400 boundaries in one ask"},
    };
    for (const auto& c : cases) {
        const auto totals = totals_between(log, c.boundaries);
        ASSERT_FALSE(totals);
        EXPECT_EQ(totals.error(), c.error);
    }
    ASSERT_TRUE(log.exec("BEGIN"));
    for (std::size_t i = 0; i <= kMaxRows; ++i) ASSERT_TRUE(log.log_phase("break", static_cast<int64_t>(i), 1));
    ASSERT_TRUE(log.exec("COMMIT"));
    EXPECT_EQ(phases_between(log, 0, 100'000).error(), "more than 5000 rows in that span");
    // Starting at 1 leaves out the row at 0, and exactly the limit is still allowed.
    EXPECT_EQ(phases_between(log, 1, 100'000)->size(), kMaxRows);
}

TEST_F(History, DeletingLeavesNothingToSum) {
    auto log = open();
    ASSERT_TRUE(log.log_phase("active", 900, 1800));
    ASSERT_TRUE(log_event(log, {1800, "shown", std::nullopt}));
    ASSERT_TRUE(delete_history(log));
    // The sums by quarter must go with the rows: left behind, they would still give 900 seconds
    // here.
    EXPECT_EQ(*totals_between(log, std::vector<int64_t>{0, 3600}), std::vector<Stats>{Stats{}});
    EXPECT_TRUE(events_between(log, 0, 3600)->empty());
    int rows = 0;
    ASSERT_TRUE(each_phase(log, [&](const LoggedPhase&) { ++rows; }));
    EXPECT_EQ(rows, 0);
    ASSERT_TRUE(log.log_phase("active", 900, 1000));  // and the log goes on
    // A leftover sum for the quarter from 900 would make this 1000.
    EXPECT_EQ((*totals_between(log, std::vector<int64_t>{0, 3600}))[0].active_secs, 100);
}

}  // namespace
}  // namespace calmora
