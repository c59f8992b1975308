// The window process as the core starts it, with a shell standing in for
// it: the channel on descriptor 3 both ways, and how it ended.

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
                                        {[&](std::string frame) { heard.push_back(std::move(frame)); },
                                         [](const std::string&) {}});
    ASSERT_TRUE(process) << process.error();
    ASSERT_TRUE((*process)->send("{\"cmd\":\"show\",\"window\":\"main\"}"));
    ASSERT_TRUE((*process)->send("{\"cmd\":\"hide\",\"window\":\"main\"}"));
    ASSERT_TRUE(test::main_context_until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], "{\"cmd\":\"hide\",\"window\":\"main\"}");
}

TEST(WindowProcess, SaysHowItEndedOnce) {
    const struct {
        const char* script;
        const char* how;
    } cases[] = {
        {"exit 3", "exited with status 3"},
        {"kill -9 $$", "killed by signal 9"},
        {"exec 3>&-; exit 0", "exited with status 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> said;
        std::optional<std::unique_ptr<WindowProcess>> process;
        const auto ended = [&](const std::string& how) {
            said.push_back(how);
            process.reset();  // let go of from its last word
        };
        auto started = WindowProcess::start({"/bin/sh", "-c", c.script}, {[](std::string) {}, ended});
        ASSERT_TRUE(started) << started.error();
        process = std::move(*started);
        ASSERT_TRUE(test::main_context_until([&] { return !said.empty(); }));
        test::run_main_context_for(std::chrono::milliseconds(100));
        EXPECT_EQ(said, std::vector<std::string>{c.how});
    }
}

TEST(WindowProcess, AProgramThatCannotStartIsRefusedWithWhy) {
    const auto process = WindowProcess::start({"/nonexistent/calmora-windows"}, {});
    ASSERT_FALSE(process);
    EXPECT_NE(process.error().find("No such file"), std::string::npos) << process.error();
}

}  // namespace
}  // namespace calmora
