/*
 * Turns packet arrivals into NACK requests, and incoming NACKs into resends or intra-frame
 * requests, with thin pjmedia_rbwe functions as entry points. On the receive side an arrival moves
 * newest_, a jump forward fills lost_, and the list is offered for sending within the same call.
 * On the send side, packets are copied into a ring, where OnNack later finds them by sequence
 * number. Both directions scale their timing by the average round trip of the RTCP session. Init
 * has to run before either side is used, since it supplies the session and the transport and turns
 * storage on.
 */
#include "pjmedia-arq/arq.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/vid_enc_param.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned kFarBehind = 254;
constexpr unsigned kMaxNackSize = 5;
constexpr unsigned kMaxAvgRtt = 600;
constexpr unsigned kMaxRounds = 6;
constexpr pj_int64_t kIntraIntervalMs = 1000;

// Relies on the set's wrap-aware order, in which begin() is the oldest number: with 65534, 65535
// and 0 held and keep 2, 65534 is the one that goes.
void drop_oldest(SequenceNumberSet& s, size_t keep)
{
    while (s.size() > keep)
        s.erase(s.begin());
}

// Whole milliseconds, rounded down: 45900 us gives 45. Without a session, or below 1 ms, the
// result is 0, which SendLostList answers with a fixed wait.
unsigned avg_rtt_ms(const pjmedia_rtcp_session* rtcp)
{
    return rtcp ? pj_uint16_t(pjmedia_rtcp_avg_rtt_us(rtcp) / 1000) : 0;
}
} // namespace

// ---------------- NackList ----------------

#define THIS_FILE "arq_nacklist"

// Keeps the pointers without owning them, so what they point to must outlive this list. SendNack
// reads the transport through tp on each call, so the owner may set or replace it after Init.
void NackList::Init(pjmedia_rtcp_session* rtcp, pjmedia_transport** tp, pjmedia_jbuf* jb)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    rtcp_ = rtcp;
    tp_ = tp;
    jb_ = jb;
    // The next packet then only sets the starting point, and numbers before it are not taken for
    // losses.
    first_ = true;
    media_ssrc_ = 0;
    newest_ = 0;
    lost_.clear();
    fec_missing_.clear();
    requested_.clear();
    last_nack_ns_ = 0;
    has_last_lost_ = has_last_fec_ = false;
}

// Distances are taken modulo 65536, so a wrap is handled: with newest_ 10, number 65530 is 16
// behind and stays, while 65000 is 546 behind and goes. A number just ahead of newest_ goes too,
// because its distance comes out near 65535.
void NackList::PruneFarBehind()
{
    for (SequenceNumberSet* s : {&lost_, &fec_missing_, &requested_}) {
        for (auto it = s->begin(); it != s->end();) {
            if (pj_uint16_t(newest_ - *it) > kFarBehind && *it != newest_)
                it = s->erase(it);
            else
                ++it;
        }
    }
}

// Holds lock_ throughout, including the send. A late packet opens no gap and is only taken out of
// the pending sets. lost_ is emptied before returning, so a gap found here is offered to
// SendLostList once.
void NackList::OnReceived(pj_uint16_t s, pj_uint32_t ssrc)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A rebuilt packet has ssrc 0, which must not replace the stream's SSRC that SendNack puts
    // into its requests.
    if (ssrc)
        media_ssrc_ = ssrc;
    if (first_) {
        first_ = false;
        newest_ = s;
        return;
    }
    pj_uint16_t n = pjm::seq_newest(s, newest_);
    requested_.erase(s);
    if (s != n) {
        lost_.erase(s);
        fec_missing_.erase(s);
    } else {
        for (pj_uint16_t k = pj_uint16_t(newest_ + 1); k < s; ++k)
            lost_.insert(k);
        drop_oldest(lost_, ARQ_MAX_LIST);
        // Only the end of a long gap is requested: a jump from 100 to 130 records 101 to 129, then
        // drops 101 to 111 and keeps 113 to 129.
        pj_uint16_t floor = pj_uint16_t(s - 18);
        for (auto it = lost_.begin(); it != lost_.end();) {
            if (!pjm::seq_newer(*it, floor))
                it = lost_.erase(it);
            else
                ++it;
        }
    }
    // The gap loop above needs the old value and PruneFarBehind the new one, so the update belongs
    // between them.
    newest_ = n;
    PruneFarBehind();
    if (!lost_.empty()) {
        PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [[[[recv]]]] lost seq_num size: %d", int(lost_.size())));
        SendLostList();
        lost_.clear();
    }
}

// Copies what follows last_sent, or the whole list when there is no last_sent or it is not in the
// list. From 5, 6, 7, 8 a last_sent of 6 gives 7, 8, and a last_sent of 3 gives all four.
unsigned NackList::ListAfter(const std::vector<pj_uint16_t>& all, pj_uint16_t last_sent, bool has_last,
                             std::vector<pj_uint16_t>* out) const
{
    out->clear();
    auto it = has_last ? std::find(all.begin(), all.end(), last_sent) : all.end();
    auto from = it == all.end() ? all.begin() : it + 1;
    for (; from != all.end() && out->size() < ARQ_MAX_REQUEST; ++from)
        out->push_back(*from);
    return unsigned(out->size());
}

// Chooses between a full and an incremental request. When more than wait ms have passed since
// last_nack_ns_, the whole list goes out and the timer restarts. Within that time only numbers
// after last_lost_sent_ go out, and the timer is left running.
void NackList::SendLostList()
{
    std::vector<pj_uint16_t> all(lost_.begin(), lost_.end());
    if (all.size() > ARQ_MAX_LIST)
        all.resize(ARQ_MAX_LIST);
    pj_uint16_t rtt = pj_uint16_t(avg_rtt_ms(rtcp_));
    // One and a half round trips plus 5 ms: an average of 40 ms gives 65 ms. An average of 0 gives
    // 100 ms.
    unsigned wait = (3u * rtt / 2u) == 0 ? 100u : 5u + 3u * rtt / 2u;
    pj_int64_t now = clock_.now_ns();
    std::vector<pj_uint16_t> req;
    if (now - last_nack_ns_ > pj_int64_t(wait) * 1000000) {
        last_nack_ns_ = now;
        req.assign(all.begin(), all.begin() + std::min<size_t>(all.size(), ARQ_MAX_REQUEST));
    } else {
        if (has_last_lost_ && !all.empty() && all.back() == last_lost_sent_)
            return;
        ListAfter(all, last_lost_sent_, has_last_lost_, &req);
    }
    if (req.empty())
        return;
    last_lost_sent_ = req.back();
    has_last_lost_ = true;
    // Entries leave again when the packet arrives, when it falls far behind, or on Init.
    for (pj_uint16_t s : req)
        requested_.insert(s);
    unsigned rx_kbps = jb_ ? pjmedia_jbuf_get_rx_bitrate(jb_, nullptr) : 0;
    PJ_LOG(5, (THIS_FILE, "caculate retransmission_wait_time %u, from avg %u, recv_kbps %d, nackLength:%u", wait,
               unsigned(rtt), int(rx_kbps), unsigned(req.size())));
    // Set before the NACK goes out, so the jitter buffer has the new wait by the time an answer
    // can arrive.
    if (jb_)
        pjmedia_jbuf_set_retransmission_wait_time(jb_, wait, unsigned(req.size()));
    SendNack(req.data(), unsigned(req.size()));
}

// Requests at once, without the wait that SendLostList observes. At most the first 150 entries of
// list are taken. When the newest pending number equals the last one sent, nothing goes out and
// the set is kept.
void NackList::OnFecMissing(const pj_uint16_t* list, unsigned count)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [recv] FEC failed seq_num size: %d", int(count)));
    for (unsigned i = 0; i < std::min(count, ARQ_MAX_LIST); ++i)
        fec_missing_.insert(list[i]);
    drop_oldest(fec_missing_, ARQ_MAX_LIST);
    std::vector<pj_uint16_t> all(fec_missing_.begin(), fec_missing_.end());
    // Shared with SendLostList and set even when nothing is sent below, so gap requests stay
    // incremental for another wait period.
    last_nack_ns_ = clock_.now_ns();
    if (all.empty() || (has_last_fec_ && all.back() == last_fec_sent_))
        return;
    std::vector<pj_uint16_t> req;
    ListAfter(all, last_fec_sent_, has_last_fec_, &req);
    if (req.empty())
        return;
    last_fec_sent_ = req.back();
    has_last_fec_ = true;
    SendNack(req.data(), unsigned(req.size()));
    fec_missing_.clear();
}

// Takes no lock although it builds the message in the shared buf_; its callers in this class hold
// lock_. nacks_sent_ goes up once a message is built and a transport exists, whatever send_rtcp
// returns.
pj_status_t NackList::SendNack(const pj_uint16_t* list, unsigned count)
{
    PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [recv] ------ send out nack begin ------"));
    for (unsigned i = 0; i < count; ++i)
        PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [recv] send out nack for seq(%d)", int(list[i])));
    PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [recv] ------ send out nack end ------"));
    unsigned len = 0;
    pj_status_t st = pjmedia_rtcp_build_rtcp_nack(rtcp_, count, list, media_ssrc_, buf_, &len);
    if (st != PJ_SUCCESS)
        return st;
    if (!tp_ || !*tp_)
        return PJ_EINVAL;
    ++nacks_sent_;
    return (*tp_)->send_rtcp(buf_, len);
}

#undef THIS_FILE

// ---------------- RtpPacketHistory ----------------

void RtpPacketHistory::Allocate(unsigned count)
{
    // Slots start without buffers; max_len_ 0 makes the first stored packet size them.
    slots_.assign(count, slot{});
    write_ = 0;
    max_len_ = 0;
    storing_ = true;
}

// Turning storage on while it is on changes nothing, so stored packets survive. Turning it off
// locks again inside Release, which needs the mutex to be recursive.
void RtpPacketHistory::EnableStorage(bool on, unsigned count)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (on && !storing_)
        Allocate(count);
    else if (!on)
        Release();
}

void RtpPacketHistory::Release()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    slots_.clear();
    storing_ = false;
    write_ = 0;
    max_len_ = 0;
}

// Buffers grow together and do not shrink until Release, so max_len_ holds for every slot. Growing
// keeps the bytes already stored.
void RtpPacketHistory::VerifyAndAllocatePacketLength(unsigned len)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!storing_ || len <= max_len_)
        return;
    for (auto& s : slots_)
        s.data.resize(len);
    max_len_ = len;
}

// Also returns 0 when nothing is stored because kind is 0 or storage is off. A null packet gives
// -1, as does one under 4 bytes, whose sequence number in bytes 2 and 3 could not be read.
int RtpPacketHistory::PutRTPPacket(const pj_uint8_t* pkt, unsigned len, unsigned max_len, pj_int64_t stored_us,
                                   int kind)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (kind == 0 || !storing_)
        return 0;
    VerifyAndAllocatePacketLength(max_len);
    if (len > max_len_ || len < 4 || !pkt)
        return -1;
    slot& s = slots_[write_];
    std::memcpy(s.data.data(), pkt, len);
    s.seq = pjm::get_be16(pkt + 2);
    s.len = len;
    s.stored_us = stored_us > 0 ? stored_us : clock_.now_us();
    // A reused slot must not inherit the resend time of the packet it replaces, or GetRTPPacket
    // could hold back the new one.
    s.resend_us = 0;
    s.kind = kind;
    // With 300 slots, the 301st packet replaces the first.
    write_ = (write_ + 1) % unsigned(slots_.size());
    return 0;
}

// Guesses the slot from the distance to the latest packet, then falls back to a scan. With 1004 in
// slot 4, number 1001 leads to slot 1. After the ring has wrapped, 1300 in slot 0 puts 1298 at -2,
// out of range, and the scan finds it. Packets stored out of order are found the same way.
int RtpPacketHistory::Find(pj_uint16_t seq) const
{
    if (slots_.empty())
        return -1;
    int n = int(slots_.size());
    int recent = write_ == 0 ? n - 1 : int(write_) - 1;
    // The signed 16-bit difference copes with a number wrap: latest 2 and wanted 65534 give -4.
    int expected = recent + pj_int16_t(pj_uint16_t(seq - slots_[recent].seq));
    // Empty slots hold seq 0, so the length test keeps them from matching a request for number 0.
    if (expected >= 0 && expected < n && slots_[expected].len && slots_[expected].seq == seq)
        return expected;
    for (int i = 0; i < n; ++i)
        if (slots_[i].len && slots_[i].seq == seq)
            return i;
    return -1;
}

// On entry *len is the capacity of buf, on return the packet's size. When the result is false,
// both are left untouched.
bool RtpPacketHistory::GetRTPPacket(pj_uint16_t seq, pj_int64_t min_interval_us, pj_uint8_t* buf, unsigned* len,
                                    pj_int64_t* stored_us, int* kind)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!storing_)
        return false;
    int i = Find(seq);
    if (i < 0)
        return false;
    const slot& s = slots_[i];
    if (s.len == 0 || s.len > max_len_ || s.len > *len)
        return false;
    // With an interval of 45 ms, a second request 30 ms after a resend gets no data. An interval
    // of 0 turns the check off.
    if (min_interval_us != 0 && clock_.now_us() - s.resend_us < min_interval_us) {
        *len = 0;
        return true;
    }
    std::memcpy(buf, s.data.data(), s.len);
    *len = s.len;
    if (stored_us)
        *stored_us = s.stored_us;
    if (kind)
        *kind = s.kind;
    return true;
}

// Separate from GetRTPPacket, so ResendOne marks a packet only after the send went through, and a
// failed send can be retried at once.
void RtpPacketHistory::UpdateResendTime(pj_uint16_t seq)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    int i = Find(seq);
    if (i >= 0)
        slots_[i].resend_us = clock_.now_us();
}

// ---------------- SentPkgHistory ----------------

#define THIS_FILE "arq_sent_pkg_history"

// A second Init keeps the packets already stored, since EnableStorage ignores a repeated start;
// the round count and the intra timer begin anew.
void SentPkgHistory::Init(pjmedia_rtcp_session* rtcp, pjmedia_transport** tp)
{
    rtcp_ = rtcp;
    tp_ = tp;
    history_.EnableStorage(true, ARQ_HISTORY_SLOTS);
    rounds_ = 0;
    has_last_intra_ = false;
}

// The time 0 makes the history stamp the packet from its own clock, and kind 2 lets it be resent.
int SentPkgHistory::Put(const pj_uint8_t* pkt, unsigned len)
{
    return history_.PutRTPPacket(pkt, len, ARQ_MAX_PACKET, 0, 2);
}

void SentPkgHistory::RequestIntra()
{
    ++intra_requests_;
    pjmedia_vid_enc_request_keyframe(clock_, false);
}

// True only when the transport took the packet. A number not stored, a packet of kind 1, a missing
// transport and a packet resent within the last rtt + 5 ms all count as failures, and a failure
// leads OnNack to ask for an intra frame.
bool SentPkgHistory::ResendOne(pj_uint16_t seq, unsigned rtt)
{
    pj_uint8_t buf[1500];
    unsigned len = sizeof(buf);
    int kind = 0;
    if (!history_.GetRTPPacket(seq, pj_int64_t(rtt + 5) * 1000, buf, &len, nullptr, &kind))
        return false;
    if (len == 0 || kind == 1 || !tp_ || !*tp_)
        return false;
    pj_status_t st = (*tp_)->send_rtp(buf, len);
    // PJ_EPENDING means the send was accepted and completes later, so it counts as sent.
    if (st != PJ_SUCCESS && st != PJ_EPENDING)
        return false;
    history_.UpdateResendTime(seq);
    ++resent_;
    return true;
}

// Goes on after a failure so that the remaining packets are still tried, but one failure makes the
// result false. An empty list or disabled storage gives false too.
bool SentPkgHistory::Retransmit(const pj_uint16_t* list, unsigned count, unsigned rtt)
{
    if (count == 0 || !history_.IsStoring())
        return false;
    PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [send] ------ nack request seqs begin(size: %d) avg_rtt:%u ------", int(count), rtt));
    bool ok = true;
    for (unsigned i = 0; i < count; ++i) {
        if (ResendOne(list[i], rtt)) {
            PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [send] success send out nack request seq(%d) @@@@@@", int(list[i])));
            // Spaces the resends and blocks the calling thread: five packets take about 15 ms or
            // more.
            clock_.sleep_ms(3);
        } else {
            PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [send] Failed to send out nack request seq(%d) !!!!", int(list[i])));
            ok = false;
        }
    }
    PJ_LOG(5, (THIS_FILE, "[ulvo-arq] [send] ------ nack request seqs end ------"));
    return ok;
}

// Up to 5 numbers with an average round trip of up to 600 ms are answered by resending. With 6
// numbers, or 601 ms, nothing is resent and an intra frame is requested instead.
void SentPkgHistory::OnNack(const pj_uint16_t* list, unsigned count)
{
    unsigned rtt = avg_rtt_ms(rtcp_);
    if (count <= kMaxNackSize && rtt <= kMaxAvgRtt) {
        if (!Retransmit(list, count, rtt)) {
            RequestIntra();
            PJ_LOG(5, (THIS_FILE, "Request local produce Intra Frame as restransmission do not succeed completely."));
        } else if (++rounds_ > kMaxRounds) {
            // Reached on the seventh complete round, as 7 > 6. Rounds with a failed resend are not
            // counted.
            RequestIntra();
            PJ_LOG(5, (THIS_FILE, "Request local produce Intra Frame as restransmission is up to max times:%u.",
                       unsigned(rounds_)));
            rounds_ = 0;
        }
        return;
    }
    pj_int64_t now = clock_.now_ms();
    // Limits this branch to about one request a second: after one at 5000 ms the next passes from
    // 6001 ms on. Requests made in the branch above neither obey nor restart this timer.
    if (!has_last_intra_ || now - last_intra_ms_ > kIntraIntervalMs) {
        has_last_intra_ = true;
        last_intra_ms_ = now;
        RequestIntra();
        PJ_LOG(5, (THIS_FILE,
                   "Request local produce Intra Frame but not retransmit due to too many restransmission packets:%u or too long avg_rtt:%u",
                   count, rtt));
    }
}

#undef THIS_FILE

// ---------------- glue ----------------

pj_status_t pjmedia_rbwe_create(pjm::engine_clock& clock, pjmedia_rtcp_session* rtcp, pjmedia_transport** tp,
                                pjmedia_jbuf* jb, pjmedia_rbwe** out)
{
    if (!out)
        return PJ_EINVAL;
    // The caller owns the result and frees it with pjmedia_rbwe_destroy. The clock is held by
    // reference and must outlive it.
    auto* r = new pjmedia_rbwe(clock);
    r->nack.Init(rtcp, tp, jb);
    r->sent.Init(rtcp, tp);
    r->last_ssrc = 0;
    *out = r;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_rbwe_destroy(pjmedia_rbwe* r)
{
    if (!r)
        return PJ_EINVAL;
    r->sent.history().Release();
    delete r;
    return PJ_SUCCESS;
}

void pjmedia_rbwe_on_received(pj_uint16_t seq, pj_uint32_t ssrc, pjmedia_rbwe* r)
{
    if (!r)
        return;
    r->nack.OnReceived(seq, ssrc);
    // Unlike media_ssrc_ in NackList, this also takes over the 0 of a rebuilt packet.
    r->last_ssrc = ssrc;
}

void pjmedia_rbwe_on_fec_missing(const pj_uint16_t* list, unsigned count, pjmedia_rbwe* r)
{
    if (r)
        r->nack.OnFecMissing(list, count);
}

int pjmedia_rbwe_put_sent(const pj_uint8_t* pkt, unsigned len, pjmedia_rbwe* r)
{
    return r ? r->sent.Put(pkt, len) : -1;
}

// The lookup goes by sequence number alone; the SSRC plays no part in it.
void pjmedia_rbwe_on_nack(pj_uint32_t, const pj_uint16_t* list, unsigned count, pjmedia_rbwe* r)
{
    if (r)
        r->sent.OnNack(list, count);
}

NackList* pjmedia_rbwe_get_nack_list(pjmedia_rbwe* r) { return r ? &r->nack : nullptr; }

pj_uint32_t pjmedia_rbwe_get_last_ssrc(const pjmedia_rbwe* r) { return r ? r->last_ssrc : 0; }
