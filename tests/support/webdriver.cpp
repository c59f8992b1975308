/*
 * Speaks HTTP/1.1 over non-blocking loopback sockets. command() puts the session's path in front,
 * request() turns JSON into text and back, and http() opens a connection for one exchange and
 * reads until parse_reply finds the reply whole. One deadline, set on entry to http(), bounds
 * connecting, sending and receiving together. A socket failure or malformed reply is thrown as
 * "transport", while an error the driver reports keeps its own code. session_ is empty until the
 * session exists and again once it ends, and command() refuses to run while it is.
 */
#include "support/webdriver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDriverStarts = std::chrono::seconds(20);
constexpr auto kSessionEnds = std::chrono::seconds(10);
// The fixed key under which the W3C protocol wraps an element's id; find() reads the id from it.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

WebDriverError transport(const std::string& what) { return WebDriverError("transport", what); }

// Reads errno, so it has to be called before anything else can change it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now; the driver binds it a moment later.
uint16_t free_port() {
    UniqueFd socket_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Binding to port 0 makes the kernel choose a free port, which getsockname then reads back.
    // The socket closes on return, which frees the port for the driver.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (!socket_fd || bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw transport(system_error("no free loopback port"));
    }
    return ntohs(address.sin_port);
}

// Waits until `fd` is ready for `events` (or has failed, which the next
// call reports); throws at the deadline.
void wait_for(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Worked out anew on each turn, so an interrupted poll doesn't extend the deadline. The
        // check for zero or less must come before poll, which would take a negative time-out as no
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw transport("the driver did not answer in time");
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) throw transport(system_error("poll"));
    }
}

UniqueFd connect_to(uint16_t port, Clock::time_point deadline) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) throw transport(system_error("socket"));
    const sockaddr_in address = loopback(port);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A non-blocking connect usually reports EINPROGRESS and finishes later, when the socket
        // turns writable.
        if (errno != EINPROGRESS) throw transport(system_error("connect"));
        wait_for(fd.get(), POLLOUT, deadline);
        int error = 0;
        socklen_t size = sizeof error;
        // The socket turns writable after a failed connect too, so SO_ERROR has to tell the two
        // apart. Its value goes into errno because system_error reads the reason there.
        if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            errno = error;
            throw transport(system_error("connect"));
        }
    }
    return fd;
}

void send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        wait_for(fd, POLLOUT, deadline);
        // MSG_NOSIGNAL turns a connection closed by the driver into an EPIPE error; without it
        // SIGPIPE could end the whole test program.
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) throw transport(system_error("send"));
        // send may take only part of the data; the rest goes out on the next turn.
        if (sent > 0) data.remove_prefix(static_cast<size_t>(sent));
    }
}

struct HttpReply {
    int status = 0;
    std::string body;
};

std::string lowercase(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// Expects a head already in lower case. A missing or unreadable length gives nothing, and
// parse_reply then reads until the connection closes.
std::optional<size_t> content_length(const std::string& head) {
    const auto at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) return std::nullopt;
    // 17 is the length of the searched text: two for the line break, fourteen for the name and one
    // for the colon.
    const char* first = head.data() + at + 17;
    const char* last = head.data() + head.size();
    while (first < last && *first == ' ') ++first;
    size_t length = 0;
    if (std::from_chars(first, last, length).ec != std::errc{}) return std::nullopt;
    return length;
}

// For "5\r\nhello\r\n0\r\n\r\n" the first line ends at 1 and gives size 5, so hello is taken from
// position 3 and 10 characters are dropped; the size 0 that follows ends the body. Sizes are
// hexadecimal, and parsing stops at the first other character, so a chunk extension is passed
// over.
std::string unchunk(std::string_view body) {
    std::string out;
    while (true) {
        const auto line_end = body.find("\r\n");
        size_t size = 0;
        if (line_end == std::string_view::npos ||
            std::from_chars(body.data(), body.data() + line_end, size, 16).ec != std::errc{} ||
            body.size() < line_end + 2 + size) {
            throw transport("a malformed chunked reply");
        }
        if (size == 0) return out;
        out.append(body.substr(line_end + 2, size));
        // The min keeps remove_prefix within the text when the line break after a chunk is
        // missing; the next turn then throws.
        body.remove_prefix(std::min(body.size(), line_end + 2 + size + 2));
    }
}

// The reply once it is whole: the driver need not close first.
std::optional<HttpReply> parse_reply(const std::string& raw, bool at_end) {
    // Nothing returned means "read more". With at_end set there is no more to come, so each path
    // then gives a reply or throws.
    const auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        if (at_end) throw transport("a reply without headers");
        return std::nullopt;
    }
    const std::string head = lowercase(std::string_view(raw).substr(0, head_end));
    std::string_view body = std::string_view(raw).substr(head_end + 4);
    HttpReply reply;
    // In "http/1.1 200" the status takes positions 9 to 11, hence at least 12 characters.
    if (!head.starts_with("http/1.") || head.size() < 12 ||
        std::from_chars(head.data() + 9, head.data() + 12, reply.status).ec != std::errc{}) {
        throw transport("not an HTTP reply: " + raw.substr(0, 80));
    }
    if (head.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
        // The last chunk has size 0, so the body is taken as whole once it ends with that chunk
        // and its blank line.
        if (!at_end && !body.ends_with("0\r\n\r\n")) return std::nullopt;
        reply.body = unchunk(body);
    } else if (const auto length = content_length(head)) {
        if (body.size() < *length) {
            if (at_end) throw transport("a reply shorter than its length");
            return std::nullopt;
        }
        reply.body = body.substr(0, *length);
    } else {
        // With neither chunks nor a length, only the closed connection marks the end of the body.
        if (!at_end) return std::nullopt;
        reply.body = body;
    }
    return reply;
}

HttpReply http(uint16_t port, std::string_view method, const std::string& path, const std::string* body,
               std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const UniqueFd fd = connect_to(port, deadline);
    std::string request = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    if (body) {
        request += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body->size()) + "\r\n\r\n" + *body;
    } else {
        request += "\r\n";
    }
    send_all(fd.get(), request, deadline);

    std::string raw;
    char buffer[16384];
    while (true) {
        wait_for(fd.get(), POLLIN, deadline);
        const ssize_t got = recv(fd.get(), buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            throw transport(system_error("recv"));
        }
        raw.append(buffer, static_cast<size_t>(got));
        // Zero bytes received means the driver closed the connection. parse_reply then returns or
        // throws, so the loop can't go on reading a closed socket.
        if (auto reply = parse_reply(raw, got == 0)) return std::move(*reply);
    }
}

std::vector<std::string> driver_command_line(uint16_t port) {
    return {"WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(port)};
}

ChildProcess start_driver(uint16_t port, const std::filesystem::path& log_file) {
    // O_APPEND keeps what the log already holds and lets both output streams add to its end.
    UniqueFd log(open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!log) throw std::runtime_error("cannot create " + log_file.string());
    return ChildProcess(driver_command_line(port), ChildIo{.stdout_fd = log.get(), .stderr_fd = log.get()});
}

}  // namespace

WebDriver::WebDriver(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& log_file)
    : port_(free_port()) {
    driver_.emplace(start_driver(port_, log_file));
    // Until the driver listens, connecting fails with a WebDriverError, which counts as not ready
    // yet. Each try gets two seconds, so one that hangs can't use up the whole twenty.
    const bool ready = eventually(
        [&] {
            try {
                return request("GET", "/status", nullptr, std::chrono::seconds(2)).value("ready", false);
            } catch (const WebDriverError&) {
                return false;
            }
        },
        kDriverStarts, std::chrono::milliseconds(50));
    if (!ready) throw transport("WebKitWebDriver did not answer on port " + std::to_string(port_));

    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}},
            // Below the request time-out, so that a stuck script fails as such.
            {"timeouts", {{"script", 20'000}}}}}}}};
    const auto created = request("POST", "/session", &capabilities, kRequestTimeout);
    // If anything above throws, the destructor doesn't run, but driver_ is still destroyed as a
    // member that was already built.
    session_ = created.at("sessionId").get<std::string>();
}

WebDriver::~WebDriver() {
    if (session_.empty()) return;
    // An exception leaving a destructor would end the program, so a failure is only printed.
    // driver_ is destroyed after this body, so the driver is still there to receive the request.
    try {
        end_session();
    } catch (const std::exception& error) {
        std::cerr << "ending the WebDriver session failed: " << error.what() << '\n';
    }
}

void WebDriver::end_session() {
    if (session_.empty()) return;
    // Cleared before the request, so that when the request throws, the destructor doesn't try the
    // same session a second time.
    const std::string session = std::exchange(session_, {});
    request("DELETE", "/session/" + session, nullptr, kSessionEnds);
}

nlohmann::json WebDriver::request(std::string_view method, const std::string& path, const nlohmann::json* body,
                                  std::chrono::milliseconds timeout) {
    const std::string text = body ? body->dump() : std::string();
    const auto reply = http(port_, method, path, body ? &text : nullptr, timeout);
    // The false makes bad JSON come back as a discarded value instead of an exception, so that the
    // error below can quote the reply.
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("value")) {
        throw transport("HTTP " + std::to_string(reply.status) + ": " + reply.body.substr(0, 200));
    }
    auto& value = json["value"];
    // Checked after "value", because an error reply carries its code and message inside "value" as
    // well.
    if (reply.status != 200) {
        const auto field = [&](const char* name) -> std::string {
            if (!value.is_object()) return {};
            const auto it = value.find(name);
            return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        throw WebDriverError(field("error").empty() ? "HTTP " + std::to_string(reply.status) : field("error"),
                             field("message"));
    }
    return std::move(value);
}

nlohmann::json WebDriver::command(std::string_view method, const std::string& path, const nlohmann::json& body,
                                  std::chrono::milliseconds timeout) {
    if (session_.empty()) throw WebDriverError("invalid session id", "the session has ended");
    // Only a POST sends the body; one without parameters still sends {}, since the protocol wants
    // a JSON object there.
    return request(method, "/session/" + session_ + path, method == "POST" ? &body : nullptr, timeout);
}

nlohmann::json WebDriver::execute(const std::string& script, const nlohmann::json& args) {
    return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

nlohmann::json WebDriver::execute_async(const std::string& script, const nlohmann::json& args) {
    return command("POST", "/execute/async", {{"script", script}, {"args", args}});
}

Element WebDriver::find(const std::string& css_selector) {
    // A selector that matches nothing arrives as a WebDriverError with the code "no such element".
    const auto found = command("POST", "/element", {{"using", "css selector"}, {"value", css_selector}});
    return Element{found.at(kElementKey).get<std::string>()};
}

void WebDriver::click(const Element& element) { command("POST", "/element/" + element.id + "/click"); }

std::string WebDriver::text(const Element& element) {
    return command("GET", "/element/" + element.id + "/text").get<std::string>();
}

std::string WebDriver::screenshot() { return decode_base64(command("GET", "/screenshot").get<std::string>()); }

void WebDriver::save_screenshot(const std::filesystem::path& file) {
    const std::string png = screenshot();
    std::ofstream out(file, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // The flush brings out errors of buffered writes. A failed open or write also leaves the
    // stream in a failed state, so this one check covers them.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> WebDriver::window_handles() {
    return command("GET", "/window/handles").get<std::vector<std::string>>();
}

void WebDriver::switch_to_window(const std::string& handle) { command("POST", "/window", {{"handle", handle}}); }

std::string decode_base64(std::string_view text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos) throw std::invalid_argument("not base64");
        // For "TQ==", T is 19 and Q is 16: 19 * 64 + 16 = 1232, with 12 bits held. Shifting right
        // by 4 gives 77, the letter M, and the 4 bits left over are dropped at the padding. Old
        // bits run off the top of the unsigned value, which does no harm as at most the low 12 are
        // in use.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

}  // namespace calmora::test
