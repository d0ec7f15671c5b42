#pragma once
// Retransmission on request (RFC 4585 Generic NACK) for one video stream:
// - NackList watches the numbers of arriving packets, finds gaps and asks for them again, and also
//   asks for packets that FEC could not rebuild;
// - SentPkgHistory keeps the last 300 sent packets, answers received NACKs by resending them, and
//   asks the local encoder for an intra frame when retransmission cannot repair the loss;
// - pjmedia_rbwe holds both together.
#include "pjmedia/engine_clock.h"
#include "pjmedia/jbuf.h"
#include "pjmedia/rtcp.h"
#include "pjmedia/seq.h"
#include "pjmedia/transport.h"

#include <mutex>
#include <set>
#include <vector>

inline constexpr unsigned ARQ_MAX_LIST = 150;
inline constexpr unsigned ARQ_MAX_REQUEST = 253;
inline constexpr unsigned ARQ_HISTORY_SLOTS = 300;
inline constexpr unsigned ARQ_MAX_PACKET = 1472;

struct SequenceNumberLessThan {
    bool operator()(pj_uint16_t a, pj_uint16_t b) const { return a != b && pjm::seq_newer(b, a); }
};
using SequenceNumberSet = std::set<pj_uint16_t, SequenceNumberLessThan>;

class NackList {
public:
    explicit NackList(pjm::engine_clock& clock) : clock_(clock) {}
    virtual ~NackList() = default;

    void Init(pjmedia_rtcp_session* rtcp, pjmedia_transport** tp, pjmedia_jbuf* jb);
    // A packet with number seq arrived (ssrc 0 for a packet rebuilt by FEC).
    void OnReceived(pj_uint16_t seq, pj_uint32_t ssrc);
    // FEC could not rebuild these numbers.
    void OnFecMissing(const pj_uint16_t* list, unsigned count);
    pj_status_t SendNack(const pj_uint16_t* list, unsigned count);

    pj_uint32_t media_ssrc() const { return media_ssrc_; }
    pj_uint16_t newest() const { return newest_; }
    const SequenceNumberSet& requested() const { return requested_; }
    unsigned nacks_sent() const { return nacks_sent_; }

private:
    void SendLostList();
    // Keeps every set within 254 numbers behind the newest, where the wrap order is consistent.
    void PruneFarBehind();
    unsigned ListAfter(const std::vector<pj_uint16_t>& all, pj_uint16_t last_sent, bool has_last,
                       std::vector<pj_uint16_t>* out) const;

    pjm::engine_clock& clock_;
    std::recursive_mutex lock_;
    bool first_ = true;
    pj_uint32_t media_ssrc_ = 0;
    pj_uint16_t newest_ = 0;
    SequenceNumberSet lost_, fec_missing_, requested_;
    pjmedia_rtcp_session* rtcp_ = nullptr;
    pjmedia_transport** tp_ = nullptr;
    pjmedia_jbuf* jb_ = nullptr;
    pj_int64_t last_nack_ns_ = 0;
    bool has_last_lost_ = false, has_last_fec_ = false;
    pj_uint16_t last_lost_sent_ = 0, last_fec_sent_ = 0;
    pj_uint8_t buf_[PJMEDIA_RTCP_NACK_BUF] = {};
    unsigned nacks_sent_ = 0;
};

class RtpPacketHistory {
public:
    explicit RtpPacketHistory(pjm::engine_clock& clock) : clock_(clock) {}
    void EnableStorage(bool on, unsigned count);
    void Release();
    bool IsStoring() const { return storing_; }
    // kind: 0 do not store, 1 never resend, 2 may be resent. Returns 0, or -1 when too long.
    int PutRTPPacket(const pj_uint8_t* pkt, unsigned len, unsigned max_len, pj_int64_t stored_us, int kind);
    // false when not stored; true with *len 0 when resent less than min_interval_us ago.
    bool GetRTPPacket(pj_uint16_t seq, pj_int64_t min_interval_us, pj_uint8_t* buf, unsigned* len,
                      pj_int64_t* stored_us, int* kind);
    void UpdateResendTime(pj_uint16_t seq);
    void VerifyAndAllocatePacketLength(unsigned len);

private:
    struct slot {
        std::vector<pj_uint8_t> data;
        pj_uint16_t seq = 0;
        unsigned len = 0;
        pj_int64_t stored_us = 0;
        pj_int64_t resend_us = 0;
        int kind = 0;
    };
    void Allocate(unsigned count);
    int Find(pj_uint16_t seq) const;

    pjm::engine_clock& clock_;
    mutable std::recursive_mutex lock_;
    bool storing_ = false;
    unsigned write_ = 0;
    unsigned max_len_ = 0;
    std::vector<slot> slots_;
};

class SentPkgHistory {
public:
    explicit SentPkgHistory(pjm::engine_clock& clock) : clock_(clock), history_(clock) {}
    virtual ~SentPkgHistory() = default;

    void Init(pjmedia_rtcp_session* rtcp, pjmedia_transport** tp);
    int Put(const pj_uint8_t* pkt, unsigned len);
    void OnNack(const pj_uint16_t* list, unsigned count);

    RtpPacketHistory& history() { return history_; }
    unsigned rounds() const { return rounds_; }
    unsigned resent() const { return resent_; }
    unsigned intra_requests() const { return intra_requests_; }

private:
    bool Retransmit(const pj_uint16_t* list, unsigned count, unsigned rtt);
    bool ResendOne(pj_uint16_t seq, unsigned rtt);
    void RequestIntra();

    pjm::engine_clock& clock_;
    RtpPacketHistory history_;
    pjmedia_rtcp_session* rtcp_ = nullptr;
    pjmedia_transport** tp_ = nullptr;
    pj_uint16_t rounds_ = 0;
    pj_int64_t last_intra_ms_ = 0;
    bool has_last_intra_ = false;
    unsigned resent_ = 0;
    unsigned intra_requests_ = 0;
};

struct pjmedia_rbwe {
    pjmedia_rbwe(pjm::engine_clock& clock) : nack(clock), sent(clock) {}
    NackList nack;
    SentPkgHistory sent;
    pj_uint32_t last_ssrc = 0;
};

pj_status_t pjmedia_rbwe_create(pjm::engine_clock& clock, pjmedia_rtcp_session* rtcp, pjmedia_transport** tp,
                                pjmedia_jbuf* jb, pjmedia_rbwe** out);
pj_status_t pjmedia_rbwe_destroy(pjmedia_rbwe* rbwe);
void pjmedia_rbwe_on_received(pj_uint16_t seq, pj_uint32_t ssrc, pjmedia_rbwe* rbwe);
void pjmedia_rbwe_on_fec_missing(const pj_uint16_t* list, unsigned count, pjmedia_rbwe* rbwe);
int pjmedia_rbwe_put_sent(const pj_uint8_t* pkt, unsigned len, pjmedia_rbwe* rbwe);
void pjmedia_rbwe_on_nack(pj_uint32_t media_ssrc, const pj_uint16_t* list, unsigned count, pjmedia_rbwe* rbwe);
NackList* pjmedia_rbwe_get_nack_list(pjmedia_rbwe* rbwe);
pj_uint32_t pjmedia_rbwe_get_last_ssrc(const pjmedia_rbwe* rbwe);
