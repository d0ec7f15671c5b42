/*
 * Replaces the stream and the transport with recorders that a test can inspect and steer. Outgoing
 * packets are copied into vectors and then handed to an optional hook, through which a test can
 * pass them on to another side. Timers are just due times on the caller's manual clock, so none
 * fires until the test advances the clock and calls run_timers. Two helpers build RTP packets as
 * input and unpack the numbers of a NACK.
 */
#pragma once
// Test doubles for the media components: a stream that records what the RTCP session sends and
// keeps its timers on a manual clock.
#include "pjmedia/rtcp.h"

#include <functional>
#include <map>
#include <vector>

namespace mediatest {

using bytes = std::vector<pj_uint8_t>;

class fake_stream : public pjmedia_rtcp_stream_if {
public:
    explicit fake_stream(pjm::manual_clock& c) : clock(c) {}

    bool has_transport() override { return transport; }
    pj_status_t send_rtcp(const void* pkt, unsigned len) override
    {
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        sent.emplace_back(p, p + len);
        // The hook gets a reference into sent. It must be done with it before it causes another
        // send on this stream, since growing the vector can move the elements.
        if (peer)
            peer(sent.back());
        return PJ_SUCCESS;
    }
    bool schedule_timer(unsigned id, unsigned delay_ms) override
    {
        // A refused timer leaves no trace in timers or delays.
        if (refuse_timers)
            return false;
        // Scheduling an id again replaces its due time, so an id has one pending timer at most.
        // delays keeps each accepted request, even if the timer is later cancelled.
        timers[id] = clock.now_ms() + delay_ms;
        delays.push_back(delay_ms);
        return true;
    }
    void cancel_timer(unsigned id) override { timers.erase(id); }
    void on_set_local_video(int r, int f, int k) override { bit_ctrl.push_back({r, f, k}); }
    void on_media_mode(int e, int q) override { modes.push_back({e, q}); }
    void on_pause_resume(int c) override { pause_cmds.push_back(c); }
    void on_video_filter(pj_uint32_t v) override { filters.push_back(v); }
    bool has_cmd_result_cb() override { return true; }
    void on_cmd_result(int ok, pj_uint32_t v) override { results.push_back({ok, int(v)}); }
    void on_rx_nack(pj_uint32_t, const pj_uint16_t* list, unsigned n) override { nacks.emplace_back(list, list + n); }
    void on_rx_fir() override { ++firs; }
    void on_rx_report(const pjmedia_rtcp_rr_info& info) override { reports.push_back(info); }

    // Fires every timer that is due, in due order.
    void run_timers(pjmedia_rtcp_session* ses)
    {
        // The search starts afresh after each timer because the callback may add or cancel others.
        // At time 100 with timers 1 at 90, 2 at 80 and 3 at 120, it fires 2, then 1, and leaves 3.
        // Equal times go to the lower id.
        for (;;) {
            auto it = timers.end();
            for (auto t = timers.begin(); t != timers.end(); ++t)
                if (t->second <= clock.now_ms() && (it == timers.end() || t->second < it->second))
                    it = t;
            if (it == timers.end())
                return;
            unsigned id = it->first;
            // Erased before the callback, so that the callback can schedule the same id again
            // without losing it.
            timers.erase(it);
            pjmedia_rtcp_on_rrmc_timer(ses, id);
        }
    }

    // Held by reference: the clock must outlive the stream.
    pjm::manual_clock& clock;
    bool transport = true;
    bool refuse_timers = false;
    std::function<void(const bytes&)> peer;
    std::vector<bytes> sent;
    std::map<unsigned, pj_int64_t> timers;
    std::vector<unsigned> delays;
    std::vector<std::vector<int>> bit_ctrl, modes, results;
    std::vector<int> pause_cmds;
    std::vector<pj_uint32_t> filters;
    std::vector<std::vector<pj_uint16_t>> nacks;
    int firs = 0;
    std::vector<pjmedia_rtcp_rr_info> reports;
};

} // namespace mediatest

#include "pjmedia/transport.h"

namespace mediatest {

// A transport that records what is sent and answers with a settable status; an attached stream's RTP
// callback is kept, and receive() hands it a packet as if it had arrived.
class fake_transport : public pjmedia_transport {
public:
    pj_status_t attach(void* ud, const sockaddr*, const sockaddr*, unsigned, pjmedia_tp_rtp_cb rtp_cb,
                       pjmedia_tp_rtcp_cb, pjmedia_tp_chan_cb) override
    {
        user_data = ud;
        rtp_received = rtp_cb;
        return PJ_SUCCESS;
    }
    void detach(void*) override { rtp_received = nullptr; }
    void receive(bytes pkt)
    {
        // Before attach and after detach the packet is dropped silently.
        if (rtp_received)
            rtp_received(user_data, pkt.data(), pj_ssize_t(pkt.size()));
    }
    pj_status_t send_rtp(const void* pkt, pj_size_t size) override
    {
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        rtp.emplace_back(p, p + size);
        if (on_rtp)
            on_rtp(rtp.back());
        // The packet is recorded and passed to the hook even when a failure status is set.
        return rtp_status;
    }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override
    {
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        rtcp.emplace_back(p, p + size);
        if (on_rtcp)
            on_rtcp(rtcp.back());
        return PJ_SUCCESS;
    }
    pj_status_t rtp_status = PJ_SUCCESS;
    std::vector<bytes> rtp, rtcp;
    std::function<void(const bytes&)> on_rtp, on_rtcp;
    void* user_data = nullptr;
    pjmedia_tp_rtp_cb rtp_received = nullptr;
};

// Numbers of a Generic NACK packet.
inline std::vector<pj_uint16_t> nack_numbers(const bytes& p)
{
    std::vector<pj_uint16_t> r;
    // Entries start after the 12 bytes of common header and two SSRCs; a tail shorter than 4 bytes
    // is ignored. An entry with pid 100 and mask 0x0005 has bits 0 and 2 set and gives 100, 101
    // and 103. The cast wraps numbers past 65535 to 0.
    for (size_t off = 12; off + 4 <= p.size(); off += 4) {
        pj_uint16_t pid = pj_uint16_t((p[off] << 8) | p[off + 1]);
        pj_uint16_t blp = pj_uint16_t((p[off + 2] << 8) | p[off + 3]);
        r.push_back(pid);
        for (unsigned b = 0; b < 16; ++b)
            if (blp & (1u << b))
                r.push_back(pj_uint16_t(pid + 1 + b));
    }
    return r;
}

// A minimal RTP packet: 12-byte header with seq, then len payload bytes.
inline bytes rtp_packet(pj_uint16_t seq, unsigned len = 100, pj_uint8_t pt = 97, pj_uint32_t ts = 0)
{
    bytes p(12 + len, 0);
    // RTP version 2 with no padding, extension or CSRC list, hence the fixed 12-byte header.
    p[0] = 0x80;
    p[1] = pt;
    p[2] = pj_uint8_t(seq >> 8);
    p[3] = pj_uint8_t(seq);
    p[4] = pj_uint8_t(ts >> 24);
    p[5] = pj_uint8_t(ts >> 16);
    p[6] = pj_uint8_t(ts >> 8);
    p[7] = pj_uint8_t(ts);
    p[11] = 0x42;
    // The content depends on seq, so a payload delivered under the wrong number can be noticed:
    // seq 3 starts 21, 22, 23.
    for (unsigned i = 0; i < len; ++i)
        p[12 + i] = pj_uint8_t(seq * 7 + i);
    return p;
}

} // namespace mediatest
