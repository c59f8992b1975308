#pragma once
// A tiny HTTP server on 127.0.0.1 that answers every request with one page:
// a foreign origin for the web views to load. It accepts connections on a
// thread of its own, so it serves whether or not the test runs a main loop.
// Two kinds of path stand for what a site can send to have a file saved:
// under /download/ an attachment, under /binary/ a type no view can show.

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace calmora::test {

class LoopbackServer {
public:
    // On a port of the system's choice, or on `port` when a test needs a
    // fixed address (a program built to talk to it).
    explicit LoopbackServer(std::string html, guint16 port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The paths of the requests answered so far, in order.
    std::vector<std::string> served() const;

private:
    static gboolean serve(GSocketService *, GSocketConnection *connection, GObject *, gpointer self);

    std::string reply_to(const std::string &path);

    std::string html_;
    mutable std::mutex served_mutex_;
    std::vector<std::string> served_;
    GMainContext *context_ = nullptr;
    GMainLoop *loop_ = nullptr;
    GSocketService *service_ = nullptr;
    guint16 port_ = 0;
    std::thread thread_;
};

}  // namespace calmora::test
