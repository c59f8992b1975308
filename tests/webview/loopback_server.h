#pragma once
// A tiny HTTP server on 127.0.0.1 that answers every request with one page:
// a foreign origin for the web views to load.

#include <gio/gio.h>

#include <string>

namespace calmora::test {

class LoopbackServer {
public:
    explicit LoopbackServer(std::string html);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    std::string html_;
    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
};

}  // namespace calmora::test
