#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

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

// One request's socket with its deadlines, the bytes already read (the whole header block) handed out first:
// the whole request must be read by the request deadline; no read waits longer than the read time-out. Reads
// are buffered, as the library reads request lines a byte at a time.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int sock, const HttpLimits& limits, std::string read, Clock::time_point start)
        : sock_(sock), limits_(limits), buf_(std::move(read)), start_(start)
    {
    }

    // What was read past this request (a pipelined next request).
    std::string rest() && { return buf_.substr(begin_); }

    bool is_readable() const override { return available() > 0 || waitFor(sock_, POLLIN, readWait()); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, limits_.readTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (available() == 0) {
            if (!waitFor(sock_, POLLIN, readWait()))
                return -1;
            char chunk[4096];
            const ssize_t n = ::recv(sock_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return n;
            buf_.assign(chunk, static_cast<size_t>(n));
            begin_ = 0;
        }
        const size_t n = std::min(size, available());
        std::memcpy(ptr, buf_.data() + begin_, n);
        begin_ += n;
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
    size_t available() const { return buf_.size() - begin_; }

    std::chrono::milliseconds readWait() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start_ + limits_.requestTimeout - Clock::now());
        return std::min(left, limits_.readTimeout);
    }

    int sock_;
    const HttpLimits& limits_;
    std::string buf_;
    size_t begin_ = 0;
    Clock::time_point start_;
};

bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct AnnouncedBody {
    std::size_t length = 0;
    bool expectsContinue = false;
    // Where this request ends cannot be told (a request line that is not "METHOD TARGET HTTP/1.x" with a method
    // the library serves, or two lengths that differ), or an HTTP/1.1 request names no Host: answered 400, and
    // the connection closed, since nothing after it can be read as a request.
    bool malformed = false;
};

bool servedMethod(std::string_view method)
{
    static constexpr std::string_view kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

// The body to read with the request whose header block is `head` before a worker serves it: its
// Content-Length when that is one number within the limit of its path and no Transfer-Encoding is given, with
// whether the client waits for "100 Continue" first; nothing otherwise (the worker answers such a request at
// once, or reads what it streams).
AnnouncedBody announcedBody(std::string_view head, const HttpServer::BodyLimit& limit)
{
    constexpr auto npos = std::string_view::npos;
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t first = line.find(' '), last = line.rfind(' ');
    AnnouncedBody body;
    body.malformed = true;
    if (first == npos || last <= first + 1 || line.find(' ', first + 1) != last || !servedMethod(line.substr(0, first)))
        return body;
    const std::string_view version = line.substr(last + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return body;
    body.malformed = false;
    std::string_view path = line.substr(first + 1, last - first - 1);
    path = path.substr(0, path.find('?'));
    bool announced = false, host = false, streamed = false;
    std::string_view length;
    for (std::size_t pos = lineEnd + 2; pos < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", pos), head.size());
        const std::string_view field = head.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t colon = field.find(':');
        if (colon == npos)
            continue;
        const std::string_view name = field.substr(0, colon);
        std::string_view value = field.substr(colon + 1);
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
        host = host || sameWord(name, "Host");
        streamed = streamed || sameWord(name, "Transfer-Encoding");
        if (sameWord(name, "Expect"))
            body.expectsContinue = sameWord(value, "100-continue");
        if (sameWord(name, "Content-Length")) {
            if (announced && value != length)
                body.malformed = true;
            announced = true;
            length = value;
        }
    }
    if (body.malformed || (version == "HTTP/1.1" && !host))
        return {0, false, true};
    // A length that is no number or is too large is the worker's to answer.
    if (!announced || streamed || length.empty() || length.size() > 18 || length.find_first_not_of("0123456789") != npos)
        return {};
    body.length = std::stoull(std::string(length));
    if (body.length > limit(httplib::detail::decode_url(std::string(path), false)))
        return {};
    return body;
}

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

// A connection between requests: the bytes of its next request read so far, when they started, and when it
// last finished a request. Once its headers are in, the body they announce is read the same way (see
// announcedBody), so that a client sending its body slowly holds no worker either.
struct HttpServer::Connection {
    explicit Connection(int s) : sock(s) {}
    int sock;
    std::string read;
    Clock::time_point requestStart = Clock::now(); // the first byte of `read`
    Clock::time_point lastRead = Clock::now();
    Clock::time_point idleSince = Clock::now();
    std::size_t served = 0;
    std::size_t headersEnd = std::string::npos; // past the empty line that ends the headers, once found
    std::size_t requestEnd = std::string::npos; // past the body to read before a worker serves the request
    bool malformed = false; // the request cannot be framed (see AnnouncedBody)

    // Whether `read` holds the next request's headers and the body to read with them, or headers over
    // kMaxHeaderBytes (answered 431). Finds the headers' end once and then asks for the body's length once;
    // `toContinue` is set when the client waits for "100 Continue" before it sends that body.
    bool ready(const BodyLimit& limit, bool& toContinue)
    {
        if (headersEnd == std::string::npos) {
            const std::size_t end = read.find("\r\n\r\n");
            if (end == std::string::npos)
                return read.size() > kMaxHeaderBytes;
            headersEnd = end + 4;
            if (headersEnd > kMaxHeaderBytes)
                return true;
            const AnnouncedBody body = announcedBody(std::string_view(read).substr(0, headersEnd), limit);
            malformed = body.malformed;
            requestEnd = headersEnd + body.length;
            toContinue = body.expectsContinue && read.size() < requestEnd;
        }
        return read.size() >= requestEnd;
    }
    // The next request starts with what `read` holds now.
    void next()
    {
        headersEnd = requestEnd = std::string::npos;
        malformed = false;
        idleSince = requestStart = lastRead = Clock::now();
    }
    // When it stops waiting: the whole request's deadline (and the read time-out) once its headers are in, its
    // headers' deadline once they started, its keep-alive's otherwise.
    Clock::time_point deadline(const HttpLimits& limits) const
    {
        if (headersEnd != std::string::npos)
            return std::min(requestStart + limits.requestTimeout, lastRead + limits.readTimeout);
        return read.empty() ? idleSince + limits.keepAliveTimeout : requestStart + limits.headerTimeout;
    }
};

// The thread that waits for connections to send their next request: each parked connection is polled until it
// is readable, then handed to the pool; one whose deadline passes is closed.
class HttpServer::Waiting {
public:
    Waiting(HttpServer& server, httplib::TaskQueue& pool) : server_(server), pool_(pool), epoll_(::epoll_create1(EPOLL_CLOEXEC))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Waiting()
    {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        thread_.join();
        for (auto& [fd, parked] : parked_)
            ::close(fd);
        ::close(epoll_);
    }

    // Takes the connection until it is readable; false (the caller keeps it) once the server stops.
    bool park(std::unique_ptr<Connection>& c, Clock::time_point deadline)
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return false;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.fd = c->sock;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c->sock, &ev) != 0)
            return false;
        const int fd = c->sock;
        parked_[fd] = Parked{std::move(c), deadline};
        return true;
    }

private:
    struct Parked {
        std::unique_ptr<Connection> connection;
        Clock::time_point deadline;
    };

    void run()
    {
        epoll_event events[64];
        auto nextScan = Clock::now();
        for (;;) {
            const int n = ::epoll_wait(epoll_, events, 64, 100);
            std::vector<Connection*> ready;
            {
                std::lock_guard lock(mutex_);
                if (!running_)
                    return;
                for (int i = 0; i < n; ++i) {
                    auto it = parked_.find(events[i].data.fd);
                    if (it == parked_.end())
                        continue;
                    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                    ready.push_back(it->second.connection.release());
                    parked_.erase(it);
                }
                if (const auto now = Clock::now(); now >= nextScan) {
                    nextScan = now + std::chrono::milliseconds(100);
                    for (auto it = parked_.begin(); it != parked_.end();) {
                        if (it->second.deadline > now) {
                            ++it;
                            continue;
                        }
                        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                        ::close(it->first);
                        it = parked_.erase(it);
                    }
                }
            }
            for (Connection* c : ready)
                pool_.enqueue([this, c] { server_.serve(std::unique_ptr<Connection>(c)); });
        }
    }

    HttpServer& server_;
    httplib::TaskQueue& pool_;
    int epoll_;
    std::mutex mutex_;
    bool running_ = true;
    std::unordered_map<int, Parked> parked_;
    std::thread thread_;
};

// The library's worker pool with the waiting thread beside it: made when the server starts listening; when it
// stops, the waiting thread ends (closing what it holds) before the workers finish.
class HttpServer::Pool : public httplib::TaskQueue {
public:
    Pool(HttpServer& server, std::size_t workers) : server_(server), pool_(workers)
    {
        std::lock_guard lock(server_.waitingMutex_);
        server_.waiting_ = std::make_unique<Waiting>(server_, pool_);
    }
    void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
    void shutdown() override
    {
        std::unique_ptr<Waiting> waiting;
        {
            std::lock_guard lock(server_.waitingMutex_);
            waiting = std::move(server_.waiting_);
        }
        waiting.reset();
        pool_.shutdown();
    }

private:
    HttpServer& server_;
    httplib::ThreadPool pool_;
};

HttpServer::HttpServer(HttpLimits limits) : limits_(limits)
{
    const std::size_t workers = limits_.workers;
    new_task_queue = [this, workers] { return new Pool(*this, workers); };
    set_socket_options(exclusiveSocketOptions);
}

HttpServer::~HttpServer() = default;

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
        auto& ranges = const_cast<httplib::Request&>(req).ranges;
        if (!resolveRanges(ranges, res.body.size()))
            return refuseRanges(req, res, res.body.size());
        // Ranges that together ask for more than the content (the same bytes many times over) are ignored: the
        // content is answered once, whole, rather than a multipart answer many times its size built in memory.
        std::uint64_t asked = 0;
        for (const auto& [first, last] : ranges)
            asked += (last < 0 || static_cast<std::uint64_t>(last) >= res.body.size() ? res.body.size() - 1 : static_cast<std::uint64_t>(last)) -
                     std::min<std::uint64_t>(static_cast<std::uint64_t>(first), res.body.size()) + 1;
        if (ranges.size() > 1 && asked > res.body.size())
            ranges.clear();
    });
    return *this;
}

HttpServer& HttpServer::Post(const std::string& pattern, Handler handler)
{
    httplib::Server::Post(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                                        const httplib::ContentReader& reader) {
        // The request is the library's own, not const: handlers see it filled as they would without a reader.
        if (const int refused = readBody(const_cast<httplib::Request&>(req), reader, bodyLimit_(req.path))) {
            res.status = refused;
            if (refused == 413)
                res.set_content(R"({"error_code":"ERROR_TOO_LARGE","error_info":"request body too large"})", "application/json");
            refuseAndClose();
            return;
        }
        handler(req, res);
    });
    return *this;
}

int HttpServer::readBody(httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit)
{
    // What arrives is counted as it is handed over, so that no body is held past its limit.
    std::size_t total = 0;
    bool tooLong = false;
    auto take = [&](std::size_t size) {
        total += size;
        tooLong = total > limit;
        return !tooLong;
    };
    bool read = false;
    if (req.is_multipart_form_data()) {
        // As many parts as the library takes itself.
        int parts = 0;
        auto current = req.files.end();
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                if (parts++ == CPPHTTPLIB_MULTIPART_FORM_DATA_FILE_MAX_COUNT)
                    return false;
                current = req.files.emplace(part.name, part);
                return true;
            },
            [&](const char* data, std::size_t size) {
                if (!take(size))
                    return false;
                current->second.content.append(data, size);
                return true;
            });
    } else {
        read = reader([&](const char* data, std::size_t size) {
            if (!take(size))
                return false;
            req.body.append(data, size);
            return true;
        });
        if (read && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(req.body, req.params);
    }
    if (tooLong)
        return 413;
    return read ? 0 : 400;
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

bool HttpServer::process_and_close_socket(socket_t sock) { return serve(std::make_unique<Connection>(sock)); }

bool HttpServer::serve(std::unique_ptr<Connection> c)
{
    bool ok = false;
    for (;;) {
        // The next request's headers and announced body, read without waiting; the connection waits for more
        // parked.
        bool ready = false;
        while (!stopping()) {
            bool toContinue = false;
            if ((ready = c->ready(bodyLimit_, toContinue)))
                break;
            if (toContinue) {
                static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(c->sock, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
            }
            char chunk[16384];
            const ssize_t n = ::recv(c->sock, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                if (c->read.empty())
                    c->requestStart = Clock::now();
                c->lastRead = Clock::now();
                c->read.append(chunk, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
            const auto deadline = c->deadline(limits_);
            if (Clock::now() >= deadline)
                break;
            {
                std::lock_guard lock(waitingMutex_);
                if (waiting_ && waiting_->park(c, deadline))
                    return ok;
            }
            // No waiting thread (a connection served on its own thread): wait here, in short steps so that a
            // stopping server is seen.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            waitFor(c->sock, POLLIN, std::min(left, std::chrono::milliseconds(100)));
        }
        const std::size_t headerEnd = c->headersEnd;
        if (headerEnd == std::string::npos || headerEnd > kMaxHeaderBytes) {
            if (headerEnd != std::string::npos || c->read.size() > kMaxHeaderBytes) {
                static const std::string kBody = R"({"error_code":"ERROR_TOO_LARGE","error_info":"request headers too large"})";
                const std::string answer = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: application/json\r\n"
                                           "Content-Length: " + std::to_string(kBody.size()) +
                                           "\r\nConnection: close\r\n\r\n" + kBody;
                ::send(c->sock, answer.data(), answer.size(), MSG_NOSIGNAL);
                lingeringClose(c->sock);
                return false;
            }
            break; // closed by the client, timed out, or the server stops
        }
        if (!ready)
            break; // its body did not arrive in time, or the client or the server stopped
        if (c->malformed) {
            static const std::string kAnswer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c->sock, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
            lingeringClose(c->sock);
            return false;
        }

        GuardedStream stream(c->sock, limits_, std::move(c->read), c->requestStart);
        tCloseAfterAnswer = false;
        bool closed = false;
        ++c->served;
        ok = process_request(stream, c->served >= limits_.keepAliveMaxCount, closed, nullptr);
        const bool refused = tCloseAfterAnswer;
        tCloseAfterAnswer = false;
        if (refused) {
            lingeringClose(c->sock);
            return ok;
        }
        if (!ok || closed || c->served >= limits_.keepAliveMaxCount)
            break;
        c->read = std::move(stream).rest();
        c->next();
    }
    ::shutdown(c->sock, SHUT_RDWR);
    ::close(c->sock);
    return ok;
}

} // namespace devserver
