#pragma once
// The media transport: RTP and RTCP sends (the RTP send with an operation key may complete later),
// attachment of a stream (remote addresses and receive callbacks), the transport's information and
// its steps along an offer/answer (media create, SDP encode, media start and stop), and loss
// simulation. A media component that only sends (tests fake it) implements the two sends; every
// other operation has a default that refuses or does nothing.
//
// A transport is closed with pjmedia_transport_close, which stops its receive path before it
// returns: no callback runs after that.
#include "pjlib/errno.h"
#include "pjlib/pool.h"
#include "pjlib/types.h"
#include "pjmedia/types.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

struct op_key;
struct pjmedia_sdp_session;

enum pjmedia_transport_type {
    PJMEDIA_TRANSPORT_TYPE_UDP,
    PJMEDIA_TRANSPORT_TYPE_ICE,
    PJMEDIA_TRANSPORT_TYPE_SRTP,
    PJMEDIA_TRANSPORT_TYPE_RELAY,
    PJMEDIA_TRANSPORT_TYPE_USER,
};

// The path a transport currently uses, as reported by channel_type() and the channel callback.
enum pjmedia_tp_channel_type {
    PJMEIDA_TP_CHANNEL_TYPE_UNKNOWN = 0,
    PJMEIDA_TP_CHANNEL_TYPE_P2P_PRIVATE = 1,
    PJMEDIA_TP_CHANNEL_TYPE_P2P_PUBLIC = 2,
    PJMEIDA_TP_CHANNEL_TYPE_RELAY = 3,
    PJMEIDA_TP_CHANNEL_TYPE_DISCONNECT = 4,
    PJMEIDA_TP_CHANNEL_TYPE_END = 5,
};

// Receive callbacks of an attached stream; they run on the transport's receive thread.
using pjmedia_tp_rtp_cb = void (*)(void* user_data, void* pkt, pj_ssize_t size);
using pjmedia_tp_rtcp_cb = void (*)(void* user_data, void* pkt, pj_ssize_t size);
// The transport's path changed (event: a pjmedia_tp_channel_type).
using pjmedia_tp_chan_cb = void (*)(void* user_data, int event);

// Sockets and addresses of a transport: the bound sockets (-1 when none) and the addresses the
// transport announces (what goes into the session description).
struct pjmedia_sock_info {
    int rtp_sock = -1;
    sockaddr_in rtp_addr_name{};
    int rtcp_sock = -1;
    sockaddr_in rtcp_addr_name{};
};

struct pjmedia_transport_info {
    pjmedia_transport_type type = PJMEDIA_TRANSPORT_TYPE_USER;
    pjmedia_sock_info sock_info;
    sockaddr_in src_rtp_name{}; // where the last RTP packet came from (zero until one arrived)
};

class pjmedia_transport {
public:
    virtual ~pjmedia_transport() = default;
    virtual pj_status_t send_rtp(const void* pkt, pj_size_t size) = 0;
    virtual pj_status_t send_rtcp(const void* pkt, pj_size_t size) = 0;
    // 0 sent, 70002 pending (the key's completion is called later), 70011 busy, or a failure.
    virtual pj_status_t send_rtp_with_opkey(op_key* key, const void* pkt, pj_size_t size)
    {
        (void)key;
        return send_rtp(pkt, size);
    }

    virtual pjmedia_transport_type type() const { return PJMEDIA_TRANSPORT_TYPE_USER; }
    virtual const char* name() const { return ""; }
    virtual pj_status_t get_info(pjmedia_transport_info* info) const
    {
        (void)info;
        return PJ_ENOTSUP;
    }
    // Attaches a stream: packets go to rem_rtp (RTCP to rem_rtcp, or the RTP port + 1 when null) and
    // arrive at the callbacks with user_data. PJ_EINVALIDOP while another stream is attached.
    virtual pj_status_t attach(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp, unsigned addr_len,
                               pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb)
    {
        (void)user_data, (void)rem_rtp, (void)rem_rtcp, (void)addr_len, (void)rtp_cb, (void)rtcp_cb, (void)chan_cb;
        return PJ_ENOTSUP;
    }
    // attach for a stream that must not lose what the peer sent before it was there (a data stream): a
    // transport that keeps the packets that arrived before its first attach hands them to the callbacks,
    // in order, before any later packet. Other transports attach as usual.
    virtual pj_status_t attach_taking_held(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp,
                                           unsigned addr_len, pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb,
                                           pjmedia_tp_chan_cb chan_cb)
    {
        return attach(user_data, rem_rtp, rem_rtcp, addr_len, rtp_cb, rtcp_cb, chan_cb);
    }
    // Detaches the stream attached with user_data; when this returns no callback of it runs (unless
    // detach is called from inside one of them).
    virtual void detach(void* user_data) { (void)user_data; }
    // A pjmedia_tp_channel_type.
    virtual int channel_type() const { return PJMEIDA_TP_CHANNEL_TYPE_UNKNOWN; }

    // Steps along an offer/answer: told of the remote offer (or none), writes its own lines into the
    // local description's line media_index, starts with the negotiated pair, stops.
    virtual pj_status_t media_create(pj_pool_t* pool, unsigned options, const pjmedia_sdp_session* rem_sdp,
                                     unsigned media_index)
    {
        (void)pool, (void)options, (void)rem_sdp, (void)media_index;
        return PJ_SUCCESS;
    }
    virtual pj_status_t encode_sdp(pj_pool_t* pool, pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* rem_sdp,
                                   unsigned media_index)
    {
        (void)pool, (void)local_sdp, (void)rem_sdp, (void)media_index;
        return PJ_SUCCESS;
    }
    virtual pj_status_t media_start(pj_pool_t* pool, const pjmedia_sdp_session* local_sdp,
                                    const pjmedia_sdp_session* rem_sdp, unsigned media_index)
    {
        (void)pool, (void)local_sdp, (void)rem_sdp, (void)media_index;
        return PJ_SUCCESS;
    }
    virtual pj_status_t media_stop() { return PJ_SUCCESS; }
    // Drops pct percent (0..100) of the packets sent (PJMEDIA_DIR_ENCODING), received (DECODING) or both.
    virtual pj_status_t simulate_lost(pjmedia_dir dir, unsigned pct)
    {
        (void)dir, (void)pct;
        return PJ_ENOTSUP;
    }

    // The count of media packets received that the call of this transport's line keeps: every RTP or RTCP
    // packet handed to the attached stream adds one, on the receive thread (a packet a simulated loss drops
    // does not). The call's media deadline moves while it grows. Null: none counted.
    void set_rx_count(std::atomic<pj_uint32_t>* count) { rx_count_.store(count, std::memory_order_release); }

protected:
    // A transport's receive path, for each packet it hands to the stream.
    void count_rx()
    {
        if (std::atomic<pj_uint32_t>* c = rx_count_.load(std::memory_order_acquire))
            c->fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<std::atomic<pj_uint32_t>*> rx_count_{nullptr};
};

// Where RTCP goes for an attach: rem_rtcp when given, else the RTP address with the port + 1.
inline sockaddr_in pjmedia_transport_rtcp_addr(const sockaddr_in& rem_rtp, const sockaddr* rem_rtcp)
{
    sockaddr_in out = rem_rtp;
    if (rem_rtcp)
        std::memcpy(&out, rem_rtcp, sizeof out);
    else
        out.sin_port = htons(static_cast<pj_uint16_t>(ntohs(rem_rtp.sin_port) + 1));
    return out;
}

// Closes (destroys) a transport; null is ignored.
inline pj_status_t pjmedia_transport_close(pjmedia_transport* tp)
{
    delete tp;
    return PJ_SUCCESS;
}
