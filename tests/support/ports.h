#pragma once
// Loopback ports for tests: a free one to listen on, a free window that no port-0 socket can land in, and
// whether something already uses or serves one.
#include <asio.hpp>
#include <poll.h>

#include <algorithm>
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

// True when a STUN server answers a Binding request on the loopback UDP port within waitMs.
inline bool udpStunAnswers(int port, int waitMs = 250)
{
    asio::io_context io;
    asio::error_code ec;
    asio::ip::udp::socket s(io);
    s.open(asio::ip::udp::v4(), ec);
    if (!ec)
        s.bind({asio::ip::address_v4::loopback(), 0}, ec);
    if (ec)
        return false;
    // Binding request, no attributes: type, length 0, the magic cookie, a fixed transaction id.
    const unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 'o', 'l',
                                       't',  'e',  's',  't',  'p',  'r',  'o',  'b',  'e', '1'};
    const asio::ip::udp::endpoint to(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    s.send_to(asio::buffer(request), to, 0, ec);
    if (ec)
        return false;
    pollfd pfd{s.native_handle(), POLLIN, 0};
    if (::poll(&pfd, 1, waitMs) != 1)
        return false;
    unsigned char reply[1500];
    asio::ip::udp::endpoint from;
    const std::size_t n = s.receive_from(asio::buffer(reply), from, 0, ec);
    // A Binding success response (0x0101) to this transaction.
    return !ec && n >= 20 && reply[0] == 0x01 && reply[1] == 0x01 && std::equal(request + 4, request + 20, reply + 4);
}

} // namespace oltest
