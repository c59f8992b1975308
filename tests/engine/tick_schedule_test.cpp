#include "engine/tick_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace calmora {
namespace {

using namespace std::chrono_literals;
using Instant = TickSchedule::Instant;

// Each case: how long each tick's work took, and when the ticks come.
TEST(TickSchedule, TicksKeepToWholeSecondsWhateverTheWorkTakes) {
    const Instant t0{};
    const struct {
        const char* what;
        std::vector<std::chrono::milliseconds> work;
        std::vector<std::chrono::milliseconds> due;  // after t0
    } cases[] = {
        {"no work", {0ms, 0ms, 0ms}, {1000ms, 2000ms, 3000ms}},
        // Work of 400 ms would stretch "sleep a second after it" to 1.4 s.
        {"slow idle service", {400ms, 400ms, 400ms}, {1000ms, 2000ms, 3000ms}},
        // A tick whose work takes 3.5 s: the next comes at once, and whole
        // seconds from there.
        {"one tick late", {0ms, 3500ms, 0ms, 0ms}, {1000ms, 2000ms, 5500ms, 6500ms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TickSchedule schedule(t0);
        Instant now = t0;
        for (size_t i = 0; i < c.work.size(); ++i) {
            const Instant due = schedule.next(now);
            EXPECT_EQ(due - t0, c.due[i]) << "tick " << i + 1;
            now = std::max(now, due) + c.work[i];
        }
    }
}

}  // namespace
}  // namespace calmora
