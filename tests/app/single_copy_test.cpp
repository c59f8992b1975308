// One running copy per data folder: two copies started at the same instant
// end up as one, whether or not they have a session bus. Otherwise every
// phase would be logged twice and today's totals would count double.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "app/app_test.h"
#include "app/phase_rows.h"

namespace calmora::test {
namespace {

constexpr const char* kAlreadyRunning = "single instance: Calmora is already running for this data folder — exiting";

class SingleCopy : public AppTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // An address nobody listens on: no bus, and no autolaunched one either.
        if (!GetParam()) desktop_.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/calmora-no-bus");
    }
};

TEST_P(SingleCopy, TwoStartedAtOnceRunAsOne) {
    auto& first = launch();
    CalmoraProcess second(desktop_.home() / "second-stderr.log");

    // Exactly one of them keeps the phase log; the other ends with 0.
    CalmoraProcess* running = nullptr;
    ASSERT_TRUE(eventually(
        [&] {
            for (auto* copy : {&first, &second}) {
                if (copy->logs("logging phases to " + database().string(), std::chrono::seconds(0))) running = copy;
            }
            return running != nullptr;
        },
        kAppears));
    CalmoraProcess& other = running == &first ? second : first;
    EXPECT_EQ(other.wait(), 0) << other.standard_error();
    if (!GetParam()) {  // with a bus, it hands over to the running copy instead
        EXPECT_TRUE(other.logs(kAlreadyRunning, std::chrono::seconds(0))) << other.standard_error();
    }
    EXPECT_FALSE(running->logs(kAlreadyRunning, std::chrono::seconds(0)));
    ASSERT_TRUE(main_page_ready());

    running->signal(SIGTERM);
    ASSERT_EQ(running->wait(), 0);
    const auto rows = phase_rows(database());
    EXPECT_LE(rows.size(), 1u);  // the one copy's final phase, when it lasted a second
}

INSTANTIATE_TEST_SUITE_P(Bus, SingleCopy, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithASessionBus" : "WithoutABus"; });

}  // namespace
}  // namespace calmora::test
