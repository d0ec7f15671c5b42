#pragma once
// Listening sockets of devserver's SIP side: loopback only.
#include <asio.hpp>

namespace devserver::sip {

// Opens, binds to 127.0.0.1:port (0: a free port) and listens; the error of the first step that failed.
inline asio::error_code listenOnLoopback(asio::ip::tcp::acceptor& a, int port)
{
    asio::error_code ec;
    a.open(asio::ip::tcp::v4(), ec);
    if (!ec)
        a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        a.bind({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
    if (!ec)
        a.listen(asio::socket_base::max_listen_connections, ec);
    return ec;
}

} // namespace devserver::sip
