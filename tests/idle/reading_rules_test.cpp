/*
 * Checks the rules that turn raw readings into idle seconds, with no display server, bus or
 * running clock: each test hands literal bytes, numbers or instants to the code and compares the
 * result. The counter tests build a ListSystemCounters list in memory, first well formed and then
 * damaged, and look for IDLETIME in it. The others cover the rounding of counter values, the count
 * from a Wayland idled instant, and how failed readings are bridged. Most are tables of cases,
 * traced by name or input so that a failure tells which row broke.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "idle/failed_readings.h"
#include "idle/wayland_source.h"
#include "idle/xsync_source.h"
#include "support/log_capture.h"

namespace calmora {
namespace {

struct Counter {
    uint32_t id;
    std::string name;
};

// The wire layout of a ListSystemCounters list: counter, resolution,
// name_len, name, padding to a multiple of four.
std::vector<uint8_t> counter_list(const std::vector<Counter>& counters) {
    std::vector<uint8_t> bytes;
    for (const auto& [id, name] : counters) {
        const auto at = bytes.size();
        // The fixed part is 14 bytes: 4 for the counter, 8 for the resolution, 2 for the name
        // length. resize fills with zeros, so the resolution stays zero.
        bytes.resize(at + 14);
        std::memcpy(&bytes[at], &id, 4);
        const auto name_len = static_cast<uint16_t>(name.size());
        std::memcpy(&bytes[at + 12], &name_len, 2);
        bytes.insert(bytes.end(), name.begin(), name.end());
        // Rounds up to a multiple of four, so that the next entry starts aligned: IDLETIME takes
        // 14 + 8 = 22 bytes, and (22 + 3) & ~3 gives 24.
        bytes.resize((bytes.size() + 3) & ~size_t{3});
    }
    return bytes;
}

// IDLETIME comes last, so a search must step over names of different lengths. The entries take 24,
// 32 and 24 bytes and start at 0, 24 and 56. The second name also contains IDLETIME, which must
// not count as a match.
const std::vector<Counter> kXvfbLike = {{7, "SERVERTIME"}, {3, "DEVICEIDLETIME 2"}, {5, "IDLETIME"}};

TEST(FindIdletimeCounter, WalksWellFormedLists) {
    struct Case {
        const char* name;
        std::vector<Counter> counters;
        std::optional<uint32_t> expected;
    };
    // The name must match exactly, in letter case and in length, and an entry with an empty name
    // must not end the walk.
    const std::vector<Case> cases = {
        {"the server's usual list", kXvfbLike, 5},
        {"the first of two wins", {{9, "IDLETIME"}, {5, "IDLETIME"}}, 9},
        {"other letter case", {{5, "idletime"}, {6, "IdleTime"}}, std::nullopt},
        {"more characters after the name", {{5, "IDLETIME2"}, {6, "IDLETIME "}}, std::nullopt},
        {"a prefix only", {{5, "IDLETIM"}}, std::nullopt},
        {"a longer name that ends in it", {{3, "DEVICEIDLETIME"}}, std::nullopt},
        {"an empty name", {{4, ""}, {5, "IDLETIME"}}, 5},
        {"no counters", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = counter_list(c.counters);
        EXPECT_EQ(find_idletime_counter(bytes, static_cast<uint32_t>(c.counters.size())), c.expected);
    }
}

TEST(FindIdletimeCounter, StaysInsideMalformedLists) {
    const auto full = counter_list(kXvfbLike);
    // The size of the first two entries is the offset at which the last one starts, 56 of 80
    // bytes.
    const auto before_last = counter_list({kXvfbLike[0], kXvfbLike[1]}).size();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t count;
    };
    auto long_name = full;
    const uint16_t too_long = 200;
    // Overwrites the last entry's name length, at offset 56 + 12 = 68. A name of 200 bytes would
    // end at 270, far past the 80 there are.
    std::memcpy(&long_name[before_last + 12], &too_long, 2);
    // The cuts fall 10 bytes into the 14-byte header, and 18 bytes into the entry, where 4 of the
    // name's 8 characters are left. In the last case the bytes are whole, but a count of 2 ends
    // the walk before IDLETIME.
    const std::vector<Case> cases = {
        {"a count beyond the data", counter_list({kXvfbLike[0], kXvfbLike[1]}), 3},
        {"the last entry cut inside its header", {full.begin(), full.begin() + before_last + 10}, 3},
        {"the last entry cut inside its name", {full.begin(), full.begin() + before_last + 18}, 3},
        {"a name length past the end", long_name, 3},
        {"a count that stops before it", full, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_idletime_counter(c.bytes, c.count), std::nullopt);
    }
}

// The two halves form one signed 64-bit number of milliseconds, hi * 2^32 + lo. A negative one
// gives zero, where a plain conversion to unsigned would give an enormous idle time.
TEST(IdletimeSeconds, RoundsDownAndClampsAtZero) {
    struct Case {
        int32_t hi;
        uint32_t lo;
        uint64_t expected;
    };
    const std::vector<Case> cases = {
        {0, 0, 0},
        {0, 999, 0},
        {0, 1000, 1},
        {0, 59999, 59},
        {0, 0xFFFFFFFF, 4294967},           // the low half is unsigned
        {1, 0, 4294967},                    // 2^32 ms
        {-1, 0xFFFFFFFB, 0},                // -5 ms
        {INT32_MIN, 0, 0},                  // the most negative value
        {INT32_MAX, 0xFFFFFFFF, 9223372036854775},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hi " << c.hi << " lo " << c.lo);
        EXPECT_EQ(idletime_seconds({c.hi, c.lo}), c.expected);
    }
}

// An idled instant counts as 1 at once, so zero is left to mean that the seat is not idle. After
// 59.5 s the whole seconds are 59, and the result is 60.
TEST(WaylandIdleSeconds, CountsWholeSecondsFromTheIdledInstantPlusOne) {
    using namespace std::chrono_literals;
    const MonotonicInstant since{1000s};
    struct Case {
        std::chrono::milliseconds after;
        uint64_t expected;
    };
    const std::vector<Case> cases = {{0ms, 1}, {999ms, 1}, {1000ms, 2}, {1999ms, 2}, {59500ms, 60}};
    EXPECT_EQ(wayland_idle_seconds(std::nullopt, since), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after.count() << " ms after idled");
        EXPECT_EQ(wayland_idle_seconds(since, since + c.after), c.expected);
    }
}

// One object goes through all the steps in order, so each expected value depends on the steps
// before it.
TEST(FailedReadings, CountOnByTheClockFromTheLastGoodReadingAndSayEachSpellOnce) {
    using namespace std::chrono_literals;
    const MonotonicInstant start{1000s};
    struct Step {
        // Measured from the start and not from the previous step.
        std::chrono::milliseconds at;  // after the start
        std::optional<uint64_t> reading;
        uint64_t idle;
    };
    // After the good reading of 40 at 3 s, the failure at 3.999 s adds no whole second, the one at
    // 4 s adds 1, and the one at 63 s adds 60, giving 100. The zero read at 64 s is the new base,
    // so 1.5 s later the answer is 1.
    const std::vector<Step> steps = {
        {0ms, std::nullopt, 0},  // no good reading yet: counted from the start
        {2500ms, std::nullopt, 2},
        {3000ms, 40, 40},  // the source's own count again
        {3999ms, std::nullopt, 40},
        {4000ms, std::nullopt, 41},
        {63000ms, std::nullopt, 100},
        {64000ms, 0, 0},  // there was input meanwhile
        {65500ms, std::nullopt, 1},
    };
    FailedReadings failures(start);
    const auto log = test::capture_log([&] {
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << step.at.count() << " ms");
            EXPECT_EQ(failures.idle_seconds(step.reading, start + step.at, "the test reading failed"), step.idle);
        }
    });
    const std::string spell = "idle: the test reading failed — counting idle time on by the clock";
    // Two failures precede the first good reading and three the second. The last spell is still
    // open when the steps end, so no line closes it.
    EXPECT_EQ(log, (std::vector<std::string>{spell, "idle: readings work again after 2 failed reading(s)", spell,
                                             "idle: readings work again after 3 failed reading(s)", spell}));
}

}  // namespace
}  // namespace calmora
