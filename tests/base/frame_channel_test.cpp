// The channel between the two processes over a real socket pair: frames
// both ways and in order at any size up to the limit, a peer that writes a
// byte at a time, and the ways a channel ends.

#include "base/frame_channel.h"

#include <glib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/main_context.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

std::pair<UniqueFd, UniqueFd> socket_pair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// One end, with what it heard.
struct End {
    std::vector<std::string> frames;
    std::optional<std::string> closed;
    std::vector<std::string> refused;
    FrameChannel channel;

    explicit End(UniqueFd fd)
        : channel(
              std::move(fd), [this](std::string frame) { frames.push_back(std::move(frame)); },
              [this](const std::string& why) { closed = why; },
              [this](const std::string& why) { refused.push_back(why); }) {}
};

std::string header(uint32_t length) {
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
            static_cast<char>(length)};
}

TEST(FrameChannel, FramesGoBothWaysWholeAndInOrder) {
    auto [a_fd, b_fd] = socket_pair();
    End a(std::move(a_fd)), b(std::move(b_fd));
    const std::string large(FrameChannel::kMaxFrame, 'x');  // far more than the socket holds at once
    const std::vector<std::string> sent{"{\"id\":1}", "", large, "{\"event\":\"tick\"}"};
    for (const auto& frame : sent) ASSERT_TRUE(a.channel.send(frame));
    ASSERT_TRUE(b.channel.send("answer"));
    ASSERT_TRUE(test::main_context_until([&] { return b.frames.size() == sent.size() && a.frames.size() == 1; }));
    EXPECT_EQ(b.frames, sent);
    EXPECT_EQ(a.frames, std::vector<std::string>{"answer"});
    EXPECT_FALSE(a.channel.send(large + "y"));  // over the limit: not sent
    EXPECT_FALSE(a.closed);
}

TEST(FrameChannel, AFrameWrittenAByteAtATimeArrivesWhole) {
    auto [a_fd, raw] = socket_pair();
    End a(std::move(a_fd));
    const std::string bytes = header(5) + "hello" + header(2) + "hi";
    for (char byte : bytes) {
        ASSERT_EQ(::write(raw.get(), &byte, 1), 1);
        g_main_context_iteration(nullptr, FALSE);
    }
    ASSERT_TRUE(test::main_context_until([&] { return a.frames.size() == 2; }));
    EXPECT_EQ(a.frames, (std::vector<std::string>{"hello", "hi"}));
}

// A peer that never stops writing, here empty frames as fast as the socket
// takes them, gets a slice of each turn of the main context, not the turn.
TEST(FrameChannel, AFloodIsReadASliceATurn) {
    auto [a_fd, raw] = socket_pair();
    End a(std::move(a_fd));
    fcntl(raw.get(), F_SETFL, fcntl(raw.get(), F_GETFL) | O_NONBLOCK);
    const std::string zeros(4096, '\0');
    std::size_t written = 0;
    for (ssize_t wrote = 0; (wrote = ::write(raw.get(), zeros.data(), zeros.size())) > 0;)
        written += static_cast<std::size_t>(wrote);
    ASSERT_GT(written, 2 * FrameChannel::kReadSlice);
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_GT(a.frames.size(), 0u);
    EXPECT_LE(a.frames.size(), FrameChannel::kReadSlice / 4);
    ASSERT_TRUE(test::main_context_until([&] { return a.frames.size() == written / 4; }));
    EXPECT_FALSE(a.closed);
}

// How a channel ends, with what it says, after the whole frames before; a
// frame over the limit is the peer's fault, and said so first.
TEST(FrameChannel, EndsOnceWithWhy) {
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
        bool refused;
    } cases[] = {
        {"closed between frames", header(2) + "ok", "the other process closed the channel", false},
        {"closed in a frame", header(2) + "ok" + header(9) + "cut", "the other process ended in the middle of a frame",
         false},
        {"a frame over the limit", header(2) + "ok" + header(FrameChannel::kMaxFrame + 1),
         "a frame of 8388609 bytes is over the limit of 8388608", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [a_fd, raw] = socket_pair();
        End a(std::move(a_fd));
        ASSERT_EQ(::write(raw.get(), c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        raw.reset();
        ASSERT_TRUE(test::main_context_until([&] { return a.closed.has_value(); }));
        EXPECT_EQ(*a.closed, c.why);
        EXPECT_EQ(a.refused, c.refused ? std::vector<std::string>{c.why} : std::vector<std::string>{});
        EXPECT_EQ(a.frames, std::vector<std::string>{"ok"});
        EXPECT_FALSE(a.channel.send("after"));
    }
}

// A channel may be let go from its last word.
TEST(FrameChannel, MayBeDestroyedWhenItEnds) {
    auto [a_fd, raw] = socket_pair();
    std::optional<FrameChannel> channel;
    std::string why;
    channel.emplace(std::move(a_fd), [](std::string) {}, [&](const std::string& said) {
        why = said;
        channel.reset();
    });
    raw.reset();
    ASSERT_TRUE(test::main_context_until([&] { return !channel.has_value(); }));
    EXPECT_EQ(why, "the other process closed the channel");
}

}  // namespace
}  // namespace calmora
