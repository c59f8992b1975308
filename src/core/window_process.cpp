/*
 * Runs a child process through GSubprocess and exchanges frames with it over a Unix socket pair.
 * start() spawns the child, wraps the near end in a FrameChannel and begins an asynchronous wait
 * that finishes in on_waited. The WindowProcess and that wait share one State, so the callback
 * still has valid data if the object was destroyed first. Once the wait has finished, `ended` is
 * set and the channel is gone: send() answers false, and no more signals go out.
 */
#include "core/window_process.h"

#include <gio/gio.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "base/gobject_ptr.h"
#include "base/log.h"

namespace calmora {

struct WindowProcess::State {
    GObjectPtr<GSubprocess> process;
    GObjectPtr<GCancellable> cancel{g_cancellable_new()};
    std::optional<FrameChannel> channel;
    std::function<void(const std::string&)> on_ended;
    bool ended = false;
};

namespace {

using State = WindowProcess::State;

// Valid only after the wait has finished, since GSubprocess has no status before that. A child
// calling exit(3) gives "exited with status 3".
std::string how_it_ended(GSubprocess* process) {
    if (g_subprocess_get_if_exited(process))
        return log_format("exited with status {}", g_subprocess_get_exit_status(process));
    if (g_subprocess_get_if_signaled(process))
        return log_format("killed by signal {}", g_subprocess_get_term_sig(process));
    return "ended";
}

// `data` is the heap-allocated shared_ptr from start(). The holder frees it on either return and
// keeps State alive to the end, even if on_ended destroys the WindowProcess.
void on_waited(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    State& s = **holder;
    if (!g_subprocess_wait_finish(s.process.get(), result, nullptr)) return;  // let go of before it ended
    s.ended = true;
    s.channel.reset();
    const auto on_ended = std::move(s.on_ended);
    on_ended(how_it_ended(s.process.get()));
}

}  // namespace

std::expected<std::unique_ptr<WindowProcess>, std::string> WindowProcess::start(const std::vector<std::string>& argv,
                                                                               Handlers handlers) {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::unexpected(log_format("no socket pair: {}", std::strerror(errno)));
    // Owned from here on, so a failed spawn closes it. Close-on-exec keeps this end out of the
    // child.
    UniqueFd ours(fds[0]);
    std::vector<const char*> args;
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GSubprocess> process;
    {
        // The launcher owns the process's end, and closes it here once it has been handed on.
        GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
        g_subprocess_launcher_take_fd(launcher.get(), fds[1], kChannelFd);
        process.reset(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
    }
    if (!process) return std::unexpected(std::string(error->message));
    auto state = std::make_shared<State>();
    state->process = std::move(process);
    state->on_ended = std::move(handlers.on_ended);
    // The channel's end says nothing more than the process's exit does.
    state->channel.emplace(std::move(ours), std::move(handlers.on_frame), [](const std::string&) {},
                           std::move(handlers.on_refused));
    g_subprocess_wait_async(state->process.get(), state->cancel.get(), on_waited, new std::shared_ptr<State>(state));
    return std::unique_ptr<WindowProcess>(new WindowProcess(std::move(state)));
}

WindowProcess::WindowProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

WindowProcess::~WindowProcess() {
    // Cancelling comes first: on_waited then sees a failed wait and returns without calling
    // on_ended, so the SIGTERM below is never reported to the owner.
    g_cancellable_cancel(state_->cancel.get());
    state_->channel.reset();
    if (!state_->ended) g_subprocess_send_signal(state_->process.get(), SIGTERM);
}

void WindowProcess::force_exit() {
    if (!state_->ended) g_subprocess_force_exit(state_->process.get());
}

bool WindowProcess::send(std::string_view frame) { return state_->channel && state_->channel->send(frame); }

}  // namespace calmora
