#pragma once
// The HTTP server of devserver: cpp-httplib's routing with devserver's own connection loop, so that a client
// cannot hold a worker for long. Each connection is served by one worker of a fixed pool; the loop gives a
// request its headers within `headerTimeout` and all of it within `requestTimeout`, waits at most `readTimeout`
// for each read, closes idle keep-alive connections after `keepAliveTimeout`, and closes the connection after an
// answer that refused the request before its body was read (see refuseAndClose()).
//
// Its listening socket is its own: a port another process listens on is refused at bind (no SO_REUSEPORT). It
// queues kListenBacklog connections not yet accepted, so that a burst of a thousand connects is held by the
// kernel rather than dropped (a dropped SYN costs the client a retry a second later).
// GET handlers registered through Get() answer a byte range that starts past the end of their content with 416
// and "Content-Range: bytes */LENGTH".
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace devserver {

struct HttpLimits {
    std::chrono::milliseconds readTimeout{5000};
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds requestTimeout{120000};
    std::chrono::milliseconds keepAliveTimeout{5000};
    std::size_t keepAliveMaxCount = 100;
    std::size_t workers = 64;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(HttpLimits limits = {});

    static constexpr int kListenBacklog = 1024;
    // Binds to host:port (0 picks a free port) and listens with kListenBacklog; answers the port, or -1 with
    // errno set.
    int bindListening(const std::string& host, int port);

    // Serves GET on the pattern; ranges over a body the handler set are checked against its length.
    HttpServer& Get(const std::string& pattern, Handler handler);

    // Makes the request's ranges absolute for content of `size` bytes (a suffix range "-N" is the last N
    // bytes); false when a range cannot be served (it starts at or after the end, or is the empty suffix
    // "-0"). The library applies Request::ranges after the handler, so they are changed in place.
    static bool resolveRanges(httplib::Ranges& ranges, std::uint64_t size);
    // The answer to a request none of whose ranges can be served from content of `size` bytes.
    static void refuseRanges(const httplib::Request& req, httplib::Response& res, std::uint64_t size);
    // Listening sockets of this program: address reuse after a restart, never a port shared with another
    // listener.
    static void exclusiveSocketOptions(socket_t sock);
    // Serves one connection on the calling thread as a worker does (the server must be bound); for the fuzz
    // target of request parsing.
    bool serveConnection(socket_t sock) { return process_and_close_socket(sock); }

    // Called from a handler (pre-routing included): the connection closes after this answer. The body the
    // client may still be sending is not read.
    static void refuseAndClose();

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits limits_;
};

} // namespace devserver
