#pragma once
// Loopback ports for tests: a free one to listen on, a free window that no port-0 socket can land in, and
// whether something already uses or serves one.
#include <asio.hpp>

#include <fstream>
#include <random>

namespace oltest {

// A loopback port that is free for both TCP and UDP at the moment of the call (bound and released at once),
// 0 when none was found.
inline int freePort()
{
    asio::io_context io;
    for (int i = 0; i < 50; ++i) {
        asio::error_code ec;
        asio::ip::tcp::acceptor a(io);
        a.open(asio::ip::tcp::v4(), ec);
        a.bind({asio::ip::address_v4::loopback(), 0}, ec);
        if (ec)
            continue;
        const unsigned short port = a.local_endpoint(ec).port();
        asio::ip::udp::socket u(io);
        u.open(asio::ip::udp::v4(), ec);
        u.bind({asio::ip::address_v4::loopback(), port}, ec);
        if (!ec)
            return port;
    }
    return 0;
}

// Whether something listens on the port (binding it fails).
inline bool portInUse(bool tcp, int port)
{
    asio::io_context io;
    asio::error_code ec;
    if (tcp) {
        asio::ip::tcp::acceptor a(io);
        a.open(asio::ip::tcp::v4(), ec);
        a.bind({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
    } else {
        asio::ip::udp::socket s(io);
        s.open(asio::ip::udp::v4(), ec);
        s.bind({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
    }
    return ec == asio::error::address_in_use;
}

// The first port of count + 1 consecutive UDP ports below the system's ephemeral range, each free at the moment of
// the call; 0 when none was found. A socket bound to port 0 never gets one of them, so a server that hands out
// ports of the window (coturn's relay ports) cannot be mistaken for, or collide with, a test's own sockets.
inline int freePortWindowBelowEphemeral(int count)
{
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const int lo = 10000, hi = ephemeralLow - count - 1;
    if (hi <= lo)
        return 0;
    std::mt19937 rng(std::random_device{}());
    for (int tries = 0; tries < 20; ++tries) {
        const int base = std::uniform_int_distribution<int>(lo, hi)(rng);
        bool free = true;
        for (int p = base; p <= base + count && free; ++p)
            free = !portInUse(false, p);
        if (free)
            return base;
    }
    return 0;
}

// Whether something accepts TCP connections on the loopback port.
inline bool tcpPortAccepts(int port)
{
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
    return !ec;
}

} // namespace oltest
