#pragma once
// The HTTP server of devserver: cpp-httplib's routing with devserver's own connection loop, so that no client
// can hold a worker for long. A connection waiting for its next request (new, idle between keep-alive requests,
// or sending its headers slowly) costs a socket and no thread: one waiting thread polls those connections and
// reads what they send, and only a connection whose request headers have all arrived is served by a worker of
// a fixed pool. The headers must all arrive within `headerTimeout` of their first byte and within
// kMaxHeaderBytes (431 otherwise). A body of announced length within its path's limit (setBodyLimit) is read
// the same way before a worker serves the request, within `requestTimeout` of the request's first byte and
// `readTimeout` of the last one read (else the connection is closed); a worker reads any other body within
// `requestTimeout`, waiting at most `readTimeout` for each read. A request whose end cannot be told (a request
// line that is not "METHOD TARGET HTTP/1.x" with a method the library serves, two Content-Lengths that differ)
// or an HTTP/1.1 request without Host is answered 400 and the connection closed. An idle keep-alive connection
// is closed after `keepAliveTimeout`, and the connection after an answer that refused the request before its
// body was read (see refuseAndClose()).
//
// Its listening socket is its own: a port another process listens on is refused at bind (no SO_REUSEPORT). It
// queues kListenBacklog connections not yet accepted, so that a burst of a thousand connects is held by the
// kernel rather than dropped (a dropped SYN costs the client a retry a second later).
// GET handlers registered through Get() answer a byte range that starts past the end of their content with 416
// and "Content-Range: bytes */LENGTH"; several ranges that together ask for more bytes than the content holds
// are ignored (200 with the content once), so no multipart answer many times its content is built.
// POST handlers registered through Post() find the request's body read as the library would (req.body, the
// fields of a url-encoded body in req.params, the parts of a multipart body in req.files), without the
// library's own cap of 8 KB on url-encoded bodies: the server's callers limit bodies from their announced
// length before they are read, and a body that grows past its path's limit while it is read (one sent in
// chunks, or one the library inflates from a compressed one) is answered 413 and closes the connection.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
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
    ~HttpServer() override;

    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr int kListenBacklog = 1024;
    // Binds to host:port (0 picks a free port) and listens with kListenBacklog; answers the port, or -1 with
    // errno set.
    int bindListening(const std::string& host, int port);

    // Serves GET on the pattern; ranges over a body the handler set are checked against its length.
    HttpServer& Get(const std::string& pattern, Handler handler);
    // Serves POST on the pattern, the body read before the handler runs (a body that cannot be read is answered
    // 400 and closes the connection). Handlers that read the body themselves are registered as the library's.
    using httplib::Server::Post;
    HttpServer& Post(const std::string& pattern, Handler handler);
    // Reads the request's body through `reader` into req.body, req.params (url-encoded) or req.files
    // (multipart), at most `limit` bytes of it as the handler sees them; answers 0, or the status of a body
    // that cannot be read (400) or is longer than `limit` (413).
    static int readBody(httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit);

    // The body limit of a request path (decoded, without its query), set before the server listens.
    using BodyLimit = std::function<std::size_t(const std::string& path)>;
    void setBodyLimit(BodyLimit limit) { bodyLimit_ = std::move(limit); }

    // Makes the request's ranges absolute for content of `size` bytes (a suffix range "-N" is the last N
    // bytes); false when a range cannot be served (it starts at or after the end, or is the empty suffix
    // "-0"). The library applies Request::ranges after the handler, so they are changed in place.
    static bool resolveRanges(httplib::Ranges& ranges, std::uint64_t size);
    // The answer to a request none of whose ranges can be served from content of `size` bytes.
    static void refuseRanges(const httplib::Request& req, httplib::Response& res, std::uint64_t size);
    // Listening sockets of this program: address reuse after a restart, never a port shared with another
    // listener.
    static void exclusiveSocketOptions(socket_t sock);
    // Serves one connection on the calling thread to its end, waiting for its requests there (the server must
    // be bound); for the fuzz target of request parsing.
    bool serveConnection(socket_t sock) { return process_and_close_socket(sock); }

    // Called from a handler (pre-routing included): the connection closes after this answer. The body the
    // client may still be sending is not read.
    static void refuseAndClose();

private:
    struct Connection;
    class Waiting;
    class Pool;
    bool process_and_close_socket(socket_t sock) override;
    // Serves the connection's requests while their headers are there, then hands it to the waiting thread (or,
    // when there is none, waits on the calling thread); closes it at its end.
    bool serve(std::unique_ptr<Connection> c);
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    HttpLimits limits_;
    BodyLimit bodyLimit_ = [](const std::string&) { return std::numeric_limits<std::size_t>::max(); };
    std::mutex waitingMutex_;
    std::unique_ptr<Waiting> waiting_; // while the server listens
};

} // namespace devserver
