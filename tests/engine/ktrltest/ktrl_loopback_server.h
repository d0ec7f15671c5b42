#pragma once
// A loopback TCP server for tests: accepts connections one at a time on its own thread, feeds the bytes
// of each connection to a handler and writes back what the handler returns once it reports the request
// complete.
#include "wait.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ktrltest {

// Engine tests wait with the one helper of tests/support.
using oltest::waitUntil;

class LoopbackTcpServer {
public:
    // Given all bytes received so far on a connection: the answer to write once the request is complete
    // (then the connection is closed), or nullopt to read more.
    using Handler = std::function<std::optional<std::string>(const std::string& received)>;

    explicit LoopbackTcpServer(Handler handler)
        : handler_(std::move(handler)), acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0))
    {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackTcpServer() { stop(); }

    unsigned short port() const { return port_; }
    int connections() const { return connections_.load(); }
    std::string last_request() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

    void stop()
    {
        if (stopped_.exchange(true))
            return;
        // A blocking accept does not wake when the acceptor is closed from another thread: connect once.
        {
            asio::io_context io;
            asio::ip::tcp::socket s(io);
            std::error_code ignore;
            s.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port_), ignore);
        }
        if (thread_.joinable())
            thread_.join();
        std::error_code ec;
        acceptor_.close(ec);
    }

private:
    void run()
    {
        for (;;) {
            asio::ip::tcp::socket sock(io_);
            std::error_code ec;
            acceptor_.accept(sock, ec);
            if (ec || stopped_)
                return;
            ++connections_;
            std::string received;
            char buf[4096];
            for (;;) {
                size_t n = sock.read_some(asio::buffer(buf), ec);
                if (ec)
                    break;
                received.append(buf, n);
                if (auto answer = handler_(received)) {
                    asio::write(sock, asio::buffer(*answer), ec);
                    break;
                }
            }
            {
                std::lock_guard lock(mutex_);
                last_ = received;
            }
            sock.close(ec);
        }
    }

    Handler handler_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string last_;
};

// A loopback port with nothing listening (bound then closed; connections to it are refused).
inline unsigned short closed_loopback_port()
{
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    unsigned short p = a.local_endpoint().port();
    a.close();
    return p;
}

} // namespace ktrltest
