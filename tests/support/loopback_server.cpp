#include "support/loopback_server.h"

#include <stdexcept>

namespace calmora::test {

LoopbackServer::LoopbackServer(std::string html, guint16 port)
    : html_(std::move(html)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    // The listener accepts from the context that is the thread default when it
    // starts.
    g_main_context_push_thread_default(context_);
    // Connections are served one at a time on the server's own thread, so
    // nothing of the service is left running once that thread has ended.
    service_ = g_socket_service_new();
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, port);
    g_autoptr(GSocketAddress) bound = nullptr;
    const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                         G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    if (listening) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_signal_connect(service_, "incoming", G_CALLBACK(serve), this);
        g_socket_service_start(service_);
    }
    g_main_context_pop_thread_default(context_);
    if (!listening) {
        g_object_unref(service_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        // The stopped service's cancelled accept finishes here; left
        // undispatched, its task would never be freed.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    });
}

LoopbackServer::~LoopbackServer() {
    // Stopped on its own thread: stopping from here races an accept that
    // completes there, which then starts a new one that nothing ever ends.
    g_main_context_invoke(
        context_,
        +[](gpointer self) -> gboolean {
            auto *server = static_cast<LoopbackServer *>(self);
            g_socket_service_stop(server->service_);
            g_socket_listener_close(G_SOCKET_LISTENER(server->service_));
            g_main_loop_quit(server->loop_);
            return G_SOURCE_REMOVE;
        },
        this);
    thread_.join();
    g_object_unref(service_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<std::string> LoopbackServer::served() const {
    std::lock_guard lock(served_mutex_);
    return served_;
}

std::string LoopbackServer::reply_to(const std::string &path) {
    std::string head = "Content-Type: text/html\r\n";
    std::string body = html_;
    if (path.starts_with("/download/")) {
        head =
            "Content-Type: text/plain\r\nContent-Disposition: attachment; "
            "filename=\"saved.txt\"\r\n";
        body = "a file to save";
    } else if (path.starts_with("/binary/")) {
        head = "Content-Type: application/octet-stream\r\n";
        body = "\x01\x02\x03";
    }
    return "HTTP/1.1 200 OK\r\n" + head + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

gboolean LoopbackServer::serve(GSocketService *, GSocketConnection *connection, GObject *, gpointer self) {
    auto *server = static_cast<LoopbackServer *>(self);
    GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_autoptr(GDataInputStream) lines = g_data_input_stream_new(in);
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
    // The request line names the path ("GET /path HTTP/1.1"); the head ends
    // at its empty line.
    std::string path;
    for (bool first = true;; first = false) {
        gsize length = 0;
        g_autofree char *line = g_data_input_stream_read_line(lines, &length, nullptr, nullptr);
        if (!line || length == 0 || (length == 1 && line[0] == '\r')) break;
        if (first) {
            g_auto(GStrv) words = g_strsplit(line, " ", 3);
            if (g_strv_length(words) >= 2) path = words[1];
        }
    }
    const std::string reply = server->reply_to(path);
    GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    std::lock_guard lock(server->served_mutex_);
    server->served_.push_back(path);
    return TRUE;
}

}  // namespace calmora::test
