#pragma once
// One end of the socket between the program's two processes: whole text
// frames (a four-byte big-endian length, then the text) each way, read and
// written without blocking from the main context of the thread that made
// it, a bounded slice of what arrives each turn of that context. A peer that sends a frame over the limit, or ends in the middle of
// one, ends the channel.

#include <cstddef>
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
    // The most read from the socket in one turn of the main context.
    static constexpr std::size_t kReadSlice = 64 * 1024;

    // Each whole frame as it arrives. It must not destroy the channel.
    using OnFrame = std::function<void(std::string frame)>;
    // Once, with why the channel ended; its last word: it may destroy the channel.
    using OnClosed = std::function<void(const std::string& why)>;
    // A frame over the limit, said just before the channel ends for it; a
    // peer that sent one is at fault, not merely gone. It must not destroy
    // the channel.
    using OnRefused = std::function<void(const std::string& why)>;

    FrameChannel(UniqueFd socket, OnFrame on_frame, OnClosed on_closed, OnRefused on_refused = {});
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
