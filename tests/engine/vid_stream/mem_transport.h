#pragma once
// An in-memory media transport for video streams: records what its stream sends and hands it straight to the
// attached peer's callbacks (on the sending thread). Used by the video stream tests and bench/video.
#include "pjmedia/transport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vidtest {

// Records what a stream sends and hands it to the attached peer's callbacks.
class mem_transport : public pjmedia_transport {
public:
    pj_status_t send_rtp(const void* pkt, pj_size_t size) override
    {
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        if (record) {
            std::lock_guard l(m);
            rtp.emplace_back(p, p + size);
            sent_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
        }
        mem_transport* to = peer;
        if (!to || drop_rtp)
            return PJ_SUCCESS;
        const unsigned n = ++rtp_count;
        if (const unsigned every = drop_every; every != 0 && n % every == 0)
            return PJ_SUCCESS;  // lost on the way
        if (n == drop_one)
            return PJ_SUCCESS;
        if (const pjmedia_tp_rtp_cb cb = to->rtp_cb)
            cb(to->user, const_cast<void*>(pkt), pj_ssize_t(size));
        return PJ_SUCCESS;
    }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override
    {
        mem_transport* to = peer;
        if (!to)
            return PJ_SUCCESS;
        if (const pjmedia_tp_rtcp_cb cb = to->rtcp_cb)
            cb(to->user, const_cast<void*>(pkt), pj_ssize_t(size));
        return PJ_SUCCESS;
    }
    pj_status_t attach(void* user_data, const sockaddr*, const sockaddr*, unsigned, pjmedia_tp_rtp_cb r,
                       pjmedia_tp_rtcp_cb c, pjmedia_tp_chan_cb) override
    {
        user = user_data;
        rtp_cb = r;
        rtcp_cb = c;
        return PJ_SUCCESS;
    }
    void detach(void*) override { rtp_cb = nullptr, rtcp_cb = nullptr; }
    std::vector<std::vector<pj_uint8_t>> packets()
    {
        std::lock_guard l(m);
        return rtp;
    }
    // When each recorded packet was sent (microseconds of the steady clock).
    std::vector<std::int64_t> send_times()
    {
        std::lock_guard l(m);
        return sent_us;
    }

    // Streams send from their own threads (the paced sender, the report clock) while the other side attaches or
    // detaches: the links are atomic.
    std::atomic<mem_transport*> peer{nullptr};
    std::atomic<bool> drop_rtp{false};
    // When not 0, every drop_every-th RTP packet sent is lost instead of handed to the peer.
    std::atomic<unsigned> drop_every{0};
    // When not 0, the RTP packet sent as number drop_one (counting from 1) is lost.
    std::atomic<unsigned> drop_one{0};
    std::atomic<unsigned> rtp_count{0};
    bool record = true;
    std::atomic<void*> user{nullptr};
    std::atomic<pjmedia_tp_rtp_cb> rtp_cb{nullptr};
    std::atomic<pjmedia_tp_rtcp_cb> rtcp_cb{nullptr};
    std::mutex m;
    std::vector<std::vector<pj_uint8_t>> rtp;
    std::vector<std::int64_t> sent_us;
};

} // namespace vidtest
