/*
 * Listens on a display number of its own and, on one thread, copies bytes between each client and
 * a separate connection to the real server. Client bytes are cut into whole X messages so that a
 * request can be altered, while server bytes pass on as they are read. The constructor takes the
 * display number before it starts the thread; the destructor wakes the thread through an eventfd
 * and joins it before removing the socket and lock files. The running thread alone touches the
 * links, and the connection counts are atomic because they are read from other threads.
 */
#include "idle/x_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace calmora::test {

namespace {

constexpr uint8_t kQueryExtension = 98;
constexpr int kFirstDisplay = 200;
constexpr int kLastDisplay = 999;

std::string socket_path(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }
std::string lock_path(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }

// The casts to uint8_t keep bytes from 0x80 up from being sign-extended: 0x34, 0x12 gives 0x1234.
// Callers check first that both bytes exist.
uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t le32(const std::string& bytes, size_t at) { return le16(bytes, at) | uint32_t{le16(bytes, at + 2)} << 16; }

size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

UniqueFd unix_socket(const std::string& path, bool listen_on_it) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    const bool ok = listen_on_it ? bind(fd.get(), raw, sizeof address) == 0 && listen(fd.get(), 16) == 0
                                 : connect(fd.get(), raw, sizeof address) == 0;
    return ok ? std::move(fd) : UniqueFd();
}

// The size of the next complete message in `bytes` (the connection setup
// first, then requests), or 0 while it is incomplete. Little-endian clients.
size_t next_message_size(const std::string& bytes, bool setup_done) {
    if (!setup_done) {
        if (bytes.size() < 12) return 0;
        // Twelve fixed bytes, then the authorization name and data, each padded to four: an
        // 18-byte name and 16 bytes of data make 12 + 20 + 16 = 48.
        const size_t size = 12 + pad4(le16(bytes, 6)) + pad4(le16(bytes, 8));
        return bytes.size() >= size ? size : 0;
    }
    if (bytes.size() < 4) return 0;
    // The length counts four-byte units and includes the header, so 3 means 12 bytes.
    size_t units = le16(bytes, 2);
    if (units == 0) {  // BIG-REQUESTS form: the length follows
        if (bytes.size() < 8) return 0;
        units = le32(bytes, 4);
    }
    return bytes.size() >= units * 4 ? units * 4 : 0;
}

// The request still goes out under the new name, so the server answers it and the sequence numbers
// stay in step.
void hide_sync_query(std::string& request) {
    if (static_cast<uint8_t>(request[0]) != kQueryExtension || request.size() < 12) return;
    if (le16(request, 4) == 4 && request.compare(8, 4, "SYNC") == 0) request.replace(8, 4, "SYNX");
}

void lower_idletime(char* data, size_t size) {
    std::string_view view(data, size);
    for (auto at = view.find("IDLETIME"); at != std::string_view::npos; at = view.find("IDLETIME", at + 1)) {
        std::memcpy(data + at, "idletime", 8);
    }
}

}  // namespace

XProxy::XProxy(int server_display, XProxyOptions options)
    : server_display_(server_display), options_(options), stop_(eventfd(0, EFD_CLOEXEC)) {
    // The thread polls listener_, so the display must be reserved first; a throw here also leaves
    // no thread to join.
    reserve_display();
    thread_ = std::thread([this] { run(); });
}

XProxy::~XProxy() {
    const uint64_t one = 1;
    // An eventfd takes a whole 8-byte count. The write wakes the poll in run(), which has no
    // timeout.
    if (write(stop_.get(), &one, sizeof one) != sizeof one) std::perror("x proxy stop");
    thread_.join();
    unlink(socket_path(number_).c_str());
    unlink(lock_path(number_).c_str());
}

// Takes a display number the way X servers do, with a lock file holding our
// pid, so a parallel Xvfb -displayfd never picks the same one.
void XProxy::reserve_display() {
    mkdir("/tmp/.X11-unix", 01777);
    for (int n = kFirstDisplay; n <= kLastDisplay; ++n) {
        // O_EXCL makes creating the file the claim itself: of two processes trying one number, one
        // fails and moves on.
        UniqueFd lock(open(lock_path(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
        if (!lock) continue;
        char pid[16];
        const int len = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        write_all(lock.get(), pid, static_cast<size_t>(len));
        unlink(socket_path(n).c_str());  // a stale socket of a dead server
        listener_ = unix_socket(socket_path(n), true);
        if (listener_) {
            number_ = n;
            return;
        }
        // Without a listening socket the claim is given back, so the number is not left locked.
        unlink(lock_path(n).c_str());
    }
    throw std::runtime_error("no free display number for the X proxy");
}

void XProxy::run() {
    while (true) {
        std::vector<pollfd> fds = {{stop_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        for (auto& [fd, link] : links_) {
            fds.push_back({link.client.get(), POLLIN, 0});
            fds.push_back({link.server.get(), POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents) accept_client();
        // The fds are a snapshot of client and server pairs, so a link accepted just above waits
        // for the next pass. The lookup by key holds because a link is erased only on its own
        // turn.
        for (size_t i = 2; i < fds.size(); i += 2) {
            if (!fds[i].revents && !fds[i + 1].revents) continue;
            Link& link = links_.at(fds[i].fd);
            // A closed peer shows up here too, since poll reports hang-ups unasked; once its data
            // is used up, read returns 0 and both sides are dropped.
            const bool alive = (!fds[i].revents || forward_from_client(link)) &&
                               (!fds[i + 1].revents || forward_from_server(link));
            if (!alive) {
                links_.erase(fds[i].fd);
                --open_;
            }
        }
    }
    links_.clear();
}

void XProxy::accept_client() {
    UniqueFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    UniqueFd server = unix_socket(socket_path(server_display_), false);
    if (!client || !server) return;
    // Taken before the move, which empties client.
    const int key = client.get();
    links_[key] = Link{std::move(client), std::move(server), {}, false};
    ++made_;
    ++open_;
}

bool XProxy::forward_from_client(Link& link) {
    char buffer[65536];
    const ssize_t n = read(link.client.get(), buffer, sizeof buffer);
    if (n <= 0) return false;
    link.pending.append(buffer, static_cast<size_t>(n));
    while (const size_t size = next_message_size(link.pending, link.setup_done)) {
        std::string message = link.pending.substr(0, size);
        link.pending.erase(0, size);
        // The setup block is not a request, so it is passed on untouched.
        if (link.setup_done && options_.hide_sync) hide_sync_query(message);
        link.setup_done = true;
        if (!write_all(link.server.get(), message.data(), message.size())) return false;
    }
    return true;
}

bool XProxy::forward_from_server(Link& link) {
    char buffer[65536];
    const ssize_t n = read(link.server.get(), buffer, sizeof buffer);
    if (n <= 0) return false;
    // Replies this small arrive in one piece from the local server.
    if (options_.hide_idletime) lower_idletime(buffer, static_cast<size_t>(n));
    return write_all(link.client.get(), buffer, static_cast<size_t>(n));
}

}  // namespace calmora::test
