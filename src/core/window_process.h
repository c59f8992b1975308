#pragma once
// The window process, started by the core when a window is needed: it gets
// its end of a socket pair as descriptor 3, and the core hears its frames
// and its exit. Its callbacks run on the main context of the thread that
// started it.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame_channel.h"

namespace calmora {

class WindowProcess {
public:
    // The descriptor the window process finds its end of the channel on.
    static constexpr int kChannelFd = 3;

    struct Handlers {
        FrameChannel::OnFrame on_frame;
        // Once, when the process has ended: how it ended ("exited with
        // status 0", "killed by signal 9"). It may destroy the WindowProcess.
        std::function<void(const std::string& how)> on_ended;
        // When the process sent a frame over the limit, which ended the
        // channel: it runs on, but can no longer be heard.
        FrameChannel::OnRefused on_refused = {};
    };

    // Starts `argv`; the reason when it cannot be started.
    static std::expected<std::unique_ptr<WindowProcess>, std::string> start(const std::vector<std::string>& argv,
                                                                            Handlers handlers);
    // Ends the process (SIGTERM) unless it has ended already.
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    // Kills the process at once (SIGKILL): for one that no longer answers.
    void force_exit();
    // Queues a frame for the process; false once it has ended.
    bool send(std::string_view frame);

    struct State;

private:
    explicit WindowProcess(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace calmora
