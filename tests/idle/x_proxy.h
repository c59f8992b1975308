#pragma once
// An X display that forwards every connection to a real server, optionally
// hiding parts of it: the client's QueryExtension for "SYNC" is renamed (same
// length) so the server answers "not present", and the server's "IDLETIME"
// bytes can be lowered to "idletime" so no counter matches. It also counts
// the connections it sees.

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace calmora::test {

struct XProxyOptions {
    bool hide_sync = false;
    bool hide_idletime = false;
};

class XProxy {
public:
    XProxy(int server_display, XProxyOptions options);
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;
    ~XProxy();

    std::string display() const { return ":" + std::to_string(number_); }
    int connections_made() const { return made_; }
    int connections_open() const { return open_; }

private:
    struct Link {
        UniqueFd client;
        UniqueFd server;
        std::string pending;  // client bytes not yet forwarded
        bool setup_done = false;
    };

    void reserve_display();
    void run();
    void accept_client();
    bool forward_from_client(Link& link);
    bool forward_from_server(Link& link);

    int server_display_;
    XProxyOptions options_;
    int number_ = -1;
    UniqueFd listener_;
    UniqueFd stop_;  // an eventfd
    std::map<int, Link> links_;  // by client descriptor
    std::atomic<int> made_ = 0;
    std::atomic<int> open_ = 0;
    std::thread thread_;
};

}  // namespace calmora::test
