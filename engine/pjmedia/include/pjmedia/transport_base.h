#pragma once
// The part of a media transport that carries one attached stream, shared by the UDP and ICE transports: the
// stream's callback slots under the callback lock, the peer's addresses under a leaf lock, and loss simulation.
//
// Locks: the callback lock (recursive: a callback may detach its stream) is held while the stream's callbacks
// run and while it attaches or detaches; the address lock is a leaf, held only to read or write the addresses
// (and what a transport keeps beside them), so a send never waits for a callback. Order: callback lock, then
// address lock.
#include "pjlib/rand.h"
#include "pjmedia/transport.h"

#include <atomic>
#include <cstring>
#include <mutex>

class pjmedia_transport_base : public pjmedia_transport {
public:
    // Detaches the stream attached with user_data (nothing for another one); when this returns no callback of
    // it runs, unless detach is called from inside one of them.
    void detach(void* user_data) override
    {
        std::lock_guard lock(cb_mutex_);
        if (!attached_ || user_data != user_data_)
            return;
        on_detach();
        attached_ = false;
        user_data_ = nullptr;
        rtp_cb_ = nullptr;
        rtcp_cb_ = nullptr;
        chan_cb_ = nullptr;
    }

    pj_status_t simulate_lost(pjmedia_dir dir, unsigned pct) override
    {
        if (pct > 100)
            return PJ_EINVAL;
        if (dir & PJMEDIA_DIR_ENCODING)
            tx_drop_pct_ = pct;
        if (dir & PJMEDIA_DIR_DECODING)
            rx_drop_pct_ = pct;
        return PJ_SUCCESS;
    }

protected:
    // Under the callback lock, as the stream goes: what the transport stops with it (its sends).
    virtual void on_detach() {}

    // Under the callback lock, with no stream attached: the stream's slots.
    void take_stream(void* user_data, pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb)
    {
        user_data_ = user_data;
        rtp_cb_ = rtp_cb;
        rtcp_cb_ = rtcp_cb;
        chan_cb_ = chan_cb;
        attached_ = true;
    }

    // Under the address lock: the peer's RTP address and its RTCP one (rem_rtcp, or the RTP port + 1).
    void set_peer_locked(const sockaddr* rem_rtp, const sockaddr* rem_rtcp)
    {
        std::memcpy(&rem_rtp_, rem_rtp, sizeof rem_rtp_);
        rem_rtcp_ = pjmedia_transport_rtcp_addr(rem_rtp_, rem_rtcp);
    }

    // The peer's RTP or RTCP address as last attached.
    sockaddr_in peer(bool rtcp) const
    {
        std::lock_guard lock(addr_mutex_);
        return rtcp ? rem_rtcp_ : rem_rtp_;
    }

    // Whether loss simulation drops this packet sent (tx) or received.
    bool drop_tx() const { return drop(tx_drop_pct_); }
    bool drop_rx() const { return drop(rx_drop_pct_); }

    // Under the callback lock, with a stream attached: hands it an RTP or RTCP packet and counts it.
    void deliver(bool rtp, void* pkt, pj_ssize_t size)
    {
        count_rx();
        if (rtp && rtp_cb_)
            rtp_cb_(user_data_, pkt, size);
        else if (!rtp && rtcp_cb_)
            rtcp_cb_(user_data_, pkt, size);
    }

    std::recursive_mutex cb_mutex_; // the attachment and the callbacks
    bool attached_ = false;         // under cb_mutex_
    void* user_data_ = nullptr;     // under cb_mutex_
    pjmedia_tp_chan_cb chan_cb_ = nullptr; // under cb_mutex_

    mutable std::mutex addr_mutex_; // leaf: the peer's addresses and what a transport keeps beside them
    sockaddr_in rem_rtp_{};         // under addr_mutex_
    sockaddr_in rem_rtcp_{};        // under addr_mutex_

private:
    static bool drop(const std::atomic<unsigned>& pct)
    {
        const unsigned p = pct;
        return p > 0 && static_cast<unsigned>(pj_rand() % 100) < p;
    }

    pjmedia_tp_rtp_cb rtp_cb_ = nullptr;   // under cb_mutex_
    pjmedia_tp_rtcp_cb rtcp_cb_ = nullptr; // under cb_mutex_
    std::atomic<unsigned> tx_drop_pct_{0};
    std::atomic<unsigned> rx_drop_pct_{0};
};
