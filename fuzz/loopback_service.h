#pragma once
// For fuzz targets of devserver's loopback services: hands the input to a service listening on 127.0.0.1:port
// as one UDP datagram and as a TCP stream (connect, send, close the sending side), and waits until the service
// has closed the connection (or two seconds have passed), so that each input is handled before the next.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace olfuzz {

inline sockaddr_in loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

inline void sendDatagram(int port, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in addr = loopback(port);
    ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::close(fd);
}

inline void sendStream(int port, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        ::send(fd, data, size, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        for (int waited = 0; waited < 2000; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0)
                break;
        }
    }
    ::close(fd);
}

} // namespace olfuzz
