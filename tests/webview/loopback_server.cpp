/*
 * Serves one fixed page over HTTP on a loopback port. The constructor binds, notes the port,
 * connects the handler and starts the service; serve then answers each connection on a worker
 * thread. The workers only read html_, which does not change after construction, so they take no
 * lock.
 */
#include "webview/loopback_server.h"

#include <stdexcept>

namespace calmora::test {

LoopbackServer::LoopbackServer(std::string html) : html_(std::move(html)) {
    // At most four connections are handled at once.
    service_ = g_threaded_socket_service_new(4);
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port; the real number is read back from `bound`.
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
    g_autoptr(GSocketAddress) bound = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_signal_connect(service_, "run", G_CALLBACK(serve), this);
    // Connections are accepted through the main loop, so a page loads only while that is running.
    g_socket_service_start(service_);
}

LoopbackServer::~LoopbackServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
}

gboolean LoopbackServer::serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    const auto& html = static_cast<LoopbackServer*>(self)->html_;
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_autoptr(GDataInputStream) lines = g_data_input_stream_new(in);
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
    // Read the request head up to its empty line.
    for (;;) {
        gsize length = 0;
        g_autofree char* line = g_data_input_stream_read_line(lines, &length, nullptr, nullptr);
        // Lines are split at the line feed, so the empty line "\r\n" arrives as "\r" with length
        // 1. Null means end of stream or an error.
        if (!line || length == 0 || (length == 1 && line[0] == '\r')) break;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    return TRUE;
}

}  // namespace calmora::test
