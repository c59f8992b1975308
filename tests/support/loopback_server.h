#pragma once
// A tiny HTTP server on 127.0.0.1 that answers every request with one page:
// a foreign origin for the web views to load. It accepts connections on a
// thread of its own, so it serves whether or not the test runs a main loop.

#include <gio/gio.h>

#include <string>
#include <thread>

namespace calmora::test {

class LoopbackServer {
public:
    // On a port of the system's choice, or on `port` when a test needs a
    // fixed address (a program built to talk to it).
    explicit LoopbackServer(std::string html, guint16 port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static gboolean serve(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    std::string html_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
    std::thread thread_;
};

}  // namespace calmora::test
