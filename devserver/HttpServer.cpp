#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace devserver {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool tCloseAfterAnswer = false;

// Waits until the socket is readable (or writable) for at most `wait`; answers false on time-out or error.
bool waitFor(int sock, short events, std::chrono::milliseconds wait)
{
    pollfd p{sock, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, wait.count())));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

std::string addressOf(const sockaddr_storage& addr, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    return text;
}

// One connection's socket with the request's deadlines: the headers must be complete (an empty line seen)
// by the header deadline, the whole request read by the request deadline; no read waits longer than the read
// time-out. Reads are buffered, as the library reads request lines a byte at a time.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int sock, const HttpLimits& limits) : sock_(sock), limits_(limits) {}

    // A new request starts with the next byte.
    void beginRequest()
    {
        start_ = Clock::now();
        headersDone_ = false;
        tail_ = 0;
    }

    bool buffered() const { return available() > 0; }
    bool is_readable() const override { return available() > 0 || waitFor(sock_, POLLIN, readWait()); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, limits_.readTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (available() == 0) {
            if (!waitFor(sock_, POLLIN, readWait()))
                return -1;
            const ssize_t n = ::recv(sock_, buf_.data(), buf_.size(), 0);
            if (n <= 0)
                return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, available());
        std::memcpy(ptr, buf_.data() + begin_, n);
        begin_ += n;
        if (!headersDone_)
            watchForHeaderEnd(ptr, n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!waitFor(sock_, POLLOUT, limits_.readTimeout))
            return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            ip = addressOf(addr, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            ip = addressOf(addr, port);
    }
    socket_t socket() const override { return sock_; }

private:
    size_t available() const { return end_ - begin_; }

    std::chrono::milliseconds readWait() const
    {
        const auto deadline = start_ + (headersDone_ ? limits_.requestTimeout : limits_.headerTimeout);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return std::min(left, limits_.readTimeout);
    }

    // Follows the bytes handed out for the empty line that ends the headers ("\r\n\r\n").
    void watchForHeaderEnd(const char* p, size_t n)
    {
        static constexpr char kEnd[] = "\r\n\r\n";
        for (size_t i = 0; i < n && !headersDone_; ++i) {
            if (p[i] == kEnd[tail_])
                ++tail_;
            else
                tail_ = p[i] == '\r' ? 1 : 0;
            headersDone_ = tail_ == 4;
        }
    }

    int sock_;
    const HttpLimits& limits_;
    std::array<char, 4096> buf_{};
    size_t begin_ = 0, end_ = 0;
    Clock::time_point start_ = Clock::now();
    bool headersDone_ = false;
    int tail_ = 0;
};

// Closes a connection whose client may still be sending: the answer is flushed first (write side shut), what
// arrives meanwhile is read away for a short while, so that the client sees the answer rather than a reset.
void lingeringClose(int sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char sink[16384];
    while (Clock::now() < until && waitFor(sock, POLLIN, std::chrono::milliseconds(100))) {
        if (::recv(sock, sink, sizeof sink, 0) <= 0)
            break;
    }
    ::close(sock);
}

} // namespace

HttpServer::HttpServer(HttpLimits limits) : limits_(limits)
{
    const std::size_t workers = limits_.workers;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    set_socket_options(exclusiveSocketOptions);
}

void HttpServer::exclusiveSocketOptions(socket_t sock)
{
    // The library's default also sets SO_REUSEPORT, with which a second server binds the same port and the
    // kernel shares the connections between them.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

int HttpServer::bindListening(const std::string& host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5; listening again on the bound socket sets the queue's length.
    if (bound > 0 && ::listen(svr_sock_, kListenBacklog) != 0)
        return -1;
    return bound;
}

HttpServer& HttpServer::Get(const std::string& pattern, Handler handler)
{
    httplib::Server::Get(pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        handler(req, res);
        if (req.ranges.empty() || (res.status != -1 && res.status != 200) || res.content_provider_)
            return;
        if (!resolveRanges(const_cast<httplib::Request&>(req).ranges, res.body.size()))
            refuseRanges(req, res, res.body.size());
    });
    return *this;
}

bool HttpServer::resolveRanges(httplib::Ranges& ranges, std::uint64_t size)
{
    for (auto& [first, last] : ranges) {
        if (first < 0) {
            if (last <= 0 || size == 0)
                return false;
            first = static_cast<ssize_t>(size - std::min<std::uint64_t>(size, static_cast<std::uint64_t>(last)));
            last = static_cast<ssize_t>(size) - 1;
        } else if (static_cast<std::uint64_t>(first) >= size) {
            return false;
        }
    }
    return true;
}

void HttpServer::refuseRanges(const httplib::Request& req, httplib::Response& res, std::uint64_t size)
{
    const_cast<httplib::Request&>(req).ranges.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.status = 416;
    res.headers.erase("Content-Range");
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content("", type.empty() ? "application/octet-stream" : type);
}

void HttpServer::refuseAndClose() { tCloseAfterAnswer = true; }

bool HttpServer::process_and_close_socket(socket_t sock)
{
    GuardedStream stream(sock, limits_);
    bool ok = false;
    bool refused = false;
    for (std::size_t count = limits_.keepAliveMaxCount; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
        // An idle keep-alive connection waits in short steps so that a stopping server is seen.
        bool readable = false;
        for (auto idle = std::chrono::milliseconds(0); idle < limits_.keepAliveTimeout && svr_sock_ != INVALID_SOCKET;
             idle += std::chrono::milliseconds(100)) {
            if ((readable = stream.buffered() || waitFor(sock, POLLIN, std::chrono::milliseconds(100))))
                break;
        }
        if (!readable)
            break;
        stream.beginRequest();
        tCloseAfterAnswer = false;
        bool closed = false;
        ok = process_request(stream, count == 1, closed, nullptr);
        refused = tCloseAfterAnswer;
        tCloseAfterAnswer = false;
        if (!ok || closed || refused)
            break;
    }
    if (refused) {
        lingeringClose(sock);
    } else {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
    return ok;
}

} // namespace devserver
