#pragma once
// Helpers of the media tests: free loopback port ranges and waiting for packets from another thread.
#include "pjmedia/transport_udp.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace mediatest {

inline sockaddr_in loopback(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// The first port of count consecutive loopback UDP ports that were free when looked at (even).
inline unsigned freePortRange(unsigned count)
{
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        unsigned base = 42000 + 2 * (rng() % 8000);
        bool free = true;
        for (unsigned p = base; p < base + count && free; ++p) {
            int s = -1;
            free = pjmedia_udp_sock_bind(loopback(p), &s) == PJ_SUCCESS;
            pjmedia_udp_sock_close(s);
        }
        if (free)
            return base;
    }
    return 0;
}

// Packets received on a transport's thread, read by the test with a bounded wait.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> rtp, rtcp;

    static void onRtp(void* self, void* pkt, pj_ssize_t size) { static_cast<Inbox*>(self)->add(true, pkt, size); }
    static void onRtcp(void* self, void* pkt, pj_ssize_t size) { static_cast<Inbox*>(self)->add(false, pkt, size); }
    void add(bool isRtp, void* pkt, pj_ssize_t size)
    {
        std::lock_guard lock(m);
        (isRtp ? rtp : rtcp).emplace_back(static_cast<const char*>(pkt), static_cast<size_t>(size));
        cv.notify_all();
    }
    bool waitFor(size_t rtpCount, size_t rtcpCount)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5),
                           [&] { return rtp.size() >= rtpCount && rtcp.size() >= rtcpCount; });
    }
};

} // namespace mediatest
