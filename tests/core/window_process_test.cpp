// The window process as the core starts it, with a shell standing in for
// it: the channel on descriptor 3 both ways, how it ended, and a channel
// it broke.

#include "core/window_process.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/main_context.h"

namespace calmora {
namespace {

TEST(WindowProcess, TheChannelIsOnDescriptorThreeBothWays) {
    std::vector<std::string> heard;
    auto process = WindowProcess::start({"/bin/sh", "-c", "cat <&3 >&3"},
                                        {.on_frame = [&](std::string frame) { heard.push_back(std::move(frame)); },
                                         .on_ended = [](const std::string&) {}});
    ASSERT_TRUE(process) << process.error();
    ASSERT_TRUE((*process)->send("{\"cmd\":\"show\",\"window\":\"main\"}"));
    ASSERT_TRUE((*process)->send("{\"cmd\":\"hide\",\"window\":\"main\"}"));
    ASSERT_TRUE(test::main_context_until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], "{\"cmd\":\"hide\",\"window\":\"main\"}");
}

// A channel closed as the process ends is no news; a frame over the limit
// is, and the process that sent it is ended here.
TEST(WindowProcess, SaysHowItEndedOnceAndAFrameOverTheLimit) {
    const struct {
        const char* script;
        const char* how;
        std::vector<std::string> refused;
    } cases[] = {
        {"exit 3", "exited with status 3", {}},
        {"kill -9 $$", "killed by signal 9", {}},
        {"exec 3>&-; exit 0", "exited with status 0", {}},
        {"printf '\\000\\200\\000\\001' >&3; exec sleep 60", "killed by signal 9",
         {"a frame of 8388609 bytes is over the limit of 8388608"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> said, refused;
        std::optional<std::unique_ptr<WindowProcess>> process;
        const auto ended = [&](const std::string& how) {
            said.push_back(how);
            process.reset();  // let go of from its last word
        };
        auto started = WindowProcess::start({"/bin/sh", "-c", c.script},
                                            {.on_frame = [](std::string) {},
                                             .on_ended = ended,
                                             .on_refused = [&](const std::string& why) {
                                                 refused.push_back(why);
                                                 (*process)->force_exit();
                                             }});
        ASSERT_TRUE(started) << started.error();
        process = std::move(*started);
        ASSERT_TRUE(test::main_context_until([&] { return !said.empty(); }));
        test::run_main_context_for(std::chrono::milliseconds(100));
        EXPECT_EQ(said, std::vector<std::string>{c.how});
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(WindowProcess, AProgramThatCannotStartIsRefusedWithWhy) {
    const auto process = WindowProcess::start({"/nonexistent/calmora-windows"}, {});
    ASSERT_FALSE(process);
    EXPECT_NE(process.error().find("No such file"), std::string::npos) << process.error();
}

}  // namespace
}  // namespace calmora
