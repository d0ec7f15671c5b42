#pragma once
// A UDP socket of the test on 127.0.0.1 that plays a relay (or a peer) in the relay message format:
// it takes the messages the engine sends (without waiting) and sends the answers each case calls for.
// For tests that link pjrelay.
#include "pjrelay/relay_msg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace oltest {

struct ScriptedRelay {
    int fd = -1;
    sockaddr_in addr{};
    ScriptedRelay()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~ScriptedRelay() { ::close(fd); }
    ScriptedRelay(const ScriptedRelay&) = delete;
    ScriptedRelay& operator=(const ScriptedRelay&) = delete;

    std::uint16_t port() const { return ntohs(addr.sin_port); }
    // The next message waiting (nullopt when none, or when it does not decode), and where it came from.
    std::optional<pj_relay_msg> take(sockaddr_in* from = nullptr)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return std::nullopt;
        sockaddr_in f{};
        socklen_t len = sizeof f;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&f), &len);
        pj_relay_msg m{};
        pj_relay_msg_next next{};
        if (n <= 0 || pj_relay_msg_decode(&m, buf, std::size_t(n), &next) != PJ_SUCCESS)
            return std::nullopt;
        if (from)
            *from = f;
        return m;
    }
    void send(const sockaddr_in& to, pj_relay_msg& m)
    {
        std::uint8_t out[1600];
        pj_relay_msg_meta meta{out, 0, sizeof out};
        ASSERT_EQ(pj_relay_msg_encode(&m, &meta), PJ_SUCCESS);
        ::sendto(fd, out, meta.len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::uint8_t buf[2000];
};

} // namespace oltest
