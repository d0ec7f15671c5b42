#pragma once
// The HTTP server of devserver: cpp-httplib's routing with devserver's own connection loop, so that a client
// cannot hold a worker for long. Each connection is served by one worker of a fixed pool; the loop gives a
// request its headers within `headerTimeout` and all of it within `requestTimeout`, waits at most `readTimeout`
// for each read, closes idle keep-alive connections after `keepAliveTimeout`, and closes the connection after an
// answer that refused the request before its body was read (see refuseAndClose()).
#include <httplib.h>

#include <chrono>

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

    // Called from a handler (pre-routing included): the connection closes after this answer. The body the
    // client may still be sending is not read.
    static void refuseAndClose();

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits limits_;
};

} // namespace devserver
