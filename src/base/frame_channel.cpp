#include "base/frame_channel.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace calmora {

struct FrameChannel::State {
    UniqueFd socket;
    OnFrame on_frame;
    OnClosed on_closed;
    OnRefused on_refused;
    std::string in;       // bytes read, not yet a whole frame
    std::string out;      // bytes queued, from `sent` on not yet written
    std::size_t sent = 0;
    guint read_source = 0, write_source = 0;
    bool closed = false;
};

namespace {

using State = FrameChannel::State;
constexpr std::size_t kHeader = 4;

uint32_t length_at(const char* header) {
    const auto* b = reinterpret_cast<const unsigned char*>(header);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

void remove_sources(State& s) {
    if (s.read_source) g_source_remove(s.read_source);
    if (s.write_source) g_source_remove(s.write_source);
    s.read_source = s.write_source = 0;
}

// Ends the channel and says why; nothing of `s` may be touched afterwards.
void end(State& s, const std::string& why) {
    remove_sources(s);
    s.closed = true;
    s.socket.reset();
    const auto on_closed = std::move(s.on_closed);
    on_closed(why);
}

// Hands on every whole frame read so far; false when the channel ended.
bool deliver_frames(State& s) {
    std::size_t at = 0;
    while (s.in.size() - at >= kHeader) {
        const uint32_t length = length_at(s.in.data() + at);
        if (length > FrameChannel::kMaxFrame) {
            const auto why = log_format("a frame of {} bytes is over the limit of {}", length, FrameChannel::kMaxFrame);
            if (s.on_refused) s.on_refused(why);
            end(s, why);
            return false;
        }
        if (s.in.size() - at - kHeader < length) break;
        s.on_frame(s.in.substr(at + kHeader, length));
        at += kHeader + length;
    }
    s.in.erase(0, at);
    return true;
}

// One chunk a turn, whatever the peer has written meanwhile: a peer that
// never stops writing must leave the main loop its other work (a signal to
// end, above all).
gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto& s = *static_cast<State*>(data);
    char chunk[FrameChannel::kReadSlice];
    ssize_t got = 0;
    do got = ::read(fd, chunk, sizeof chunk);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        s.in.append(chunk, static_cast<std::size_t>(got));
        return deliver_frames(s) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    // End of stream or an error: first what arrived whole.
    const std::string error = got < 0 ? std::strerror(errno) : "";
    s.read_source = 0;
    if (!deliver_frames(s)) return G_SOURCE_REMOVE;
    end(s, !error.empty()    ? log_format("reading failed: {}", error)
           : s.in.empty() ? "the other process closed the channel"
                          : "the other process ended in the middle of a frame");
    return G_SOURCE_REMOVE;
}

gboolean on_writable(gint, GIOCondition, gpointer data);

// Writes what the socket takes now; waits to be writable for the rest. A
// failed write drops what is queued: the other process has gone, and the
// reading side ends the channel when it sees so (never from inside send).
void flush(State& s) {
    while (s.sent < s.out.size()) {
        const ssize_t wrote = ::send(s.socket.get(), s.out.data() + s.sent, s.out.size() - s.sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            s.sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!s.write_source) s.write_source = g_unix_fd_add(s.socket.get(), G_IO_OUT, on_writable, &s);
            return;
        }
        s.sent = s.out.size();
        break;
    }
    s.out.clear();
    s.sent = 0;
    if (s.write_source) g_source_remove(s.write_source);
    s.write_source = 0;
}

gboolean on_writable(gint, GIOCondition, gpointer data) {
    auto& s = *static_cast<State*>(data);
    const guint source = s.write_source;
    flush(s);
    // flush removed this source itself when it emptied the queue.
    return s.write_source == source && source != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

FrameChannel::FrameChannel(UniqueFd socket, OnFrame on_frame, OnClosed on_closed, OnRefused on_refused)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.socket = std::move(socket);
    s.on_frame = std::move(on_frame);
    s.on_closed = std::move(on_closed);
    s.on_refused = std::move(on_refused);
    fcntl(s.socket.get(), F_SETFL, fcntl(s.socket.get(), F_GETFL) | O_NONBLOCK);
    s.read_source =
        g_unix_fd_add(s.socket.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, &s);
}

FrameChannel::~FrameChannel() { remove_sources(*state_); }

bool FrameChannel::send(std::string_view frame) {
    State& s = *state_;
    if (s.closed || frame.size() > kMaxFrame) return false;
    const auto length = static_cast<uint32_t>(frame.size());
    const char header[kHeader] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                  static_cast<char>(length >> 8), static_cast<char>(length)};
    s.out.append(header, kHeader).append(frame);
    flush(s);
    return true;
}

}  // namespace calmora
