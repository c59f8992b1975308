#pragma once
// One end of the socket between the program's two processes: whole text
// frames (a four-byte big-endian length, then the text) each way, read and
// written without blocking from the main context of the thread that made
// it. A peer that sends a frame over the limit, or ends in the middle of
// one, ends the channel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace calmora {

class FrameChannel {
public:
    static constexpr uint32_t kMaxFrame = 8u << 20;

    // Each whole frame as it arrives. It must not destroy the channel.
    using OnFrame = std::function<void(std::string frame)>;
    // Once, with why the channel ended; its last word: it may destroy the channel.
    using OnClosed = std::function<void(const std::string& why)>;

    FrameChannel(UniqueFd socket, OnFrame on_frame, OnClosed on_closed);
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    // Queues `frame` for the peer; false once the channel has ended, or for
    // a frame over the limit, which is not sent.
    bool send(std::string_view frame);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace calmora
