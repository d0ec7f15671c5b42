/*
 * Builds and parses RTCP packets for one media session, keeps its send and receive statistics, and
 * runs a small acknowledged command channel over APP packets. The RTP bookkeeping feeds the
 * counters that pjmedia_rtcp_build_report puts on the wire, while pjmedia_rtcp_parse walks a
 * compound packet and passes the parts it knows to handlers, which update the session or call the
 * stream. Commands wait in the rrmc slots, each with its own timer id, until an acknowledgement, a
 * failure or a stop frees them. pjmedia_rtcp_session_init must come first, and since no lock
 * guards the session, callers must serialise their calls.
 */
#include "pjmedia/rtcp.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"

#include <algorithm>
#include <cstring>

#define THIS_FILE "rtcp"

namespace {

constexpr pj_uint8_t RTCP_SR = 200, RTCP_RR = 201, RTCP_SDES = 202, RTCP_BYE = 203, RTCP_APP = 204,
                     RTCP_RTPFB = 205, RTCP_PSFB = 206, RTCP_XR = 207;
// Shifts the clock's seconds from the 1970 epoch to the 1900 epoch that NTP counts from.
constexpr pj_uint64_t kNtpEpochOffset = 2208988800ULL;
// Four raw bytes without a terminator, so they are compared and copied with an explicit length of
// 4.
constexpr char kRrmcName[4] = {'C', 'M', 'R', 'R'};

// Scales the nanosecond remainder to units of 1/2^32 second. The remainder is below 2^30, so
// shifting it by 32 fits in 64 bits; half a second becomes 0x80000000.
void ntp_now(const pjmedia_rtcp_session* ses, pj_uint32_t* sec, pj_uint32_t* frac)
{
    pj_int64_t ns = ses->clock->now_ns();
    pj_uint64_t s = pj_uint64_t(ns / 1000000000) + kNtpEpochOffset;
    pj_uint64_t rem = pj_uint64_t(ns % 1000000000);
    *sec = pj_uint32_t(s);
    *frac = pj_uint32_t((rem << 32) / 1000000000ULL);
}

// Counts and logs but does not stop anything; the caller has to leave the part or the packet
// itself.
void malformed(pjmedia_rtcp_session* ses, const char* what, unsigned len)
{
    ++ses->rx_malformed;
    PJ_LOG(4, (THIS_FILE, "RTCP %s dropped as malformed (%u bytes)", what, len));
}

// Bounds a retransmission delay, in milliseconds, whatever the measured round trip is.
unsigned clamp_delay(pj_uint32_t x) { return std::clamp<pj_uint32_t>(x, 80, 1000); }

pj_int64_t now_ms(const pjmedia_rtcp_session* ses) { return ses->clock->now_ms(); }

// Leaves seq, resend and buf as they were, so a late timer can still log them. It does not stop
// the slot's timer, so a caller that may have one pending cancels it first.
void rrmc_free(pjmedia_rtcp_session* ses, unsigned idx)
{
    pjmedia_rtcp_rrmc_slot& s = ses->rrmc[idx];
    s.active = false;
    s.cb = nullptr;
    s.len = 0;
}

// Takes the peer's view of what we send: loss, jitter and, when possible, a round trip time. The
// caller must have checked that 24 bytes are readable at rb.
void handle_report_block(pjmedia_rtcp_session* ses, const pj_uint8_t* rb, pj_uint32_t sender_ssrc)
{
    pj_uint8_t fraction = rb[4];
    pj_int32_t cum = pj_int32_t((pj_uint32_t(rb[5]) << 16) | (pj_uint32_t(rb[6]) << 8) | rb[7]);
    // The cumulative loss is a signed 24-bit number, so bit 23 is copied into the top byte:
    // 0xffffff becomes -1.
    if (cum & 0x800000)
        cum |= pj_int32_t(0xff000000u);
    pj_uint32_t ext_seq = pjm::get_be32(rb + 8);
    pj_uint32_t jitter = pjm::get_be32(rb + 12);
    pj_uint32_t lsr = pjm::get_be32(rb + 16);
    pj_uint32_t dlsr = pjm::get_be32(rb + 20);

    ses->stat.peer_fraction_lost = fraction;
    pjmedia_loss_avg_calculator_add(&ses->loss_avg, fraction);
    ses->loss_avg_result = pjmedia_loss_avg_calculator_get_res(&ses->loss_avg);
    ses->stat.peer_cum_lost = cum;
    PJ_LOG(3, (THIS_FILE, "Rx RTCP RR: total_lost_2=%x, 1=%x, 0=%x, lost=%d", unsigned(rb[5]), unsigned(rb[6]),
               unsigned(rb[7]), int(cum)));
    ses->stat.peer_jitter = jitter;
    // Timestamp units become microseconds: jitter 900 at a clock rate of 90000 gives 10000. An
    // unset clock rate gives 0 instead of a division by zero.
    pj_uint32_t jitter_us = ses->clock_rate ? pj_uint32_t(pj_uint64_t(jitter) * 1000000 / ses->clock_rate) : 0;
    ses->stat.tx.jitter.update(jitter_us);
    ses->stat.tx.loss = pj_uint32_t(cum < 0 ? 0 : cum);

    // A zero in either field means the peer has no sender report of ours to refer to, so no round
    // trip can be worked out.
    if (lsr == 0 || dlsr == 0)
        return;
    pj_uint32_t now = pjmedia_rtcp_ntp_mid(ses);
    pj_uint32_t eedelay = now - lsr - dlsr;
    pj_uint32_t rtt = 0;
    bool usable = false;
    // The signed test keeps a counter wrap from looking like skew: lsr 0xffffff00 with now - dlsr
    // at 0x100 is smaller as unsigned, yet the difference is +0x200 and the sample is used.
    if (pj_uint32_t(now - dlsr) < lsr && pj_int32_t(now - dlsr - lsr) < 0) {
        PJ_LOG(5, (THIS_FILE, "Internal RTCP NTP clock skew detected: lsr=%p, now=%p, dlsr=%p (%d:%03dms), diff=%d",
                   (void*)(uintptr_t)lsr, (void*)(uintptr_t)now, (void*)(uintptr_t)dlsr, int(dlsr / 65536),
                   int((dlsr % 65536) * 1000 / 65536), int(lsr - (now - dlsr))));
    } else {
        // The delay is in 1/65536 second, so 6554 becomes 100006 microseconds. The 64-bit product
        // is needed because the multiplication would overflow 32 bits.
        pj_uint64_t us = pj_uint64_t(eedelay) * 1000000 / 65536;
        PJ_LOG(3, (THIS_FILE, "Rx RTCP RR: lsr=%p, dlsr=%p (%d:%03dms), now=%p, rtt=%p", (void*)(uintptr_t)lsr,
                   (void*)(uintptr_t)dlsr, int(dlsr / 65536), int((dlsr % 65536) * 1000 / 65536),
                   (void*)(uintptr_t)now, (void*)(uintptr_t)us));
        // Samples of 30 seconds or more are dropped whole: they stay out of the mean, and the
        // stream gets no report either.
        if (us >= 30ULL * 1000000) {
            PJ_LOG(3, (THIS_FILE, "RTT not making any sense, ignored.."));
            return;
        }
        rtt = pj_uint32_t(us);
        // A spike is cut to three times the mean before it is recorded: with a mean of 100000, a
        // sample of 500000 counts as 300000. A lasting rise still gets through, since each cut
        // sample lifts the mean.
        if (ses->stat.rtt.n > 0 && ses->stat.rtt.mean > 0 && double(rtt) > 3 * ses->stat.rtt.mean) {
            pj_uint32_t cut = pj_uint32_t(3 * ses->stat.rtt.mean);
            PJ_LOG(5, (THIS_FILE, "RTT value %d usec is normalized to %d usec", int(rtt), int(cut)));
            rtt = cut;
        }
        PJ_LOG(5, (THIS_FILE, "RTCP RTT is set to %d usec", int(rtt)));
        ses->stat.rtt.update(rtt);
        usable = true;
    }
    // The stream hears of a report only when it gave a usable round trip and bit_ctrl_on_reports
    // is set; session init clears that flag.
    if (usable && ses->bit_ctrl_on_reports && ses->stream) {
        pjmedia_rtcp_rr_info info;
        info.ssrc = sender_ssrc;
        info.fraction_lost = fraction;
        info.rtt_ms = rtt / 1000;
        info.jitter_ms = jitter_us / 1000;
        info.ext_highest_seq = ext_seq;
        info.arrival = now / 1000;
        PJ_LOG(4, (THIS_FILE, "start to calc bandwidth..., ssrc: %u, fract_lost:%d, rtt:%lu, last_seq:%lu,htonl:%lu, now:%lu, \n",
                   sender_ssrc, int(fraction), (unsigned long)info.rtt_ms, (unsigned long)ext_seq,
                   (unsigned long)ext_seq, (unsigned long)now));
        ses->stream->on_rx_report(info);
    }
}

// Walks type, length, value items. p points at the packet header, and the caller has made sure
// that the 8 bytes of header and SSRC are present.
void handle_sdes(pjmedia_rtcp_session* ses, const pj_uint8_t* p, unsigned len)
{
    // Only the first chunk: SSRC then items until the end item.
    unsigned off = 8;
    while (off + 2 <= len) {
        unsigned type = p[off];
        if (type == 0)
            break;
        unsigned ilen = p[off + 1];
        // The length byte comes from the peer, so it is checked against the part before any of the
        // value is read.
        if (off + 2 + ilen > len) {
            malformed(ses, "SDES item", len);
            return;
        }
        std::string value(reinterpret_cast<const char*>(p + off + 2), ilen);
        if (type >= 1 && type <= 7) {
            if (ses->peer_sdes_bytes + ilen > 256) {
                PJ_LOG(5, (THIS_FILE, "Unsufficient buffer to save RTCP SDES type %d:%.*s", int(type), int(ilen),
                           value.c_str()));
            } else {
                ses->peer_sdes_bytes += ilen;
                // The order follows the SDES type numbers 1 to 7, since type - 1 is the index; the
                // range test above keeps it inside the array.
                std::string* dst[] = {&ses->peer_sdes.cname, &ses->peer_sdes.name, &ses->peer_sdes.email,
                                      &ses->peer_sdes.phone, &ses->peer_sdes.loc,  &ses->peer_sdes.tool,
                                      &ses->peer_sdes.note};
                *dst[type - 1] = value;
            }
        } else {
            PJ_LOG(3, (THIS_FILE, "Received unknown RTCP SDES type %d:%.*s", int(type), int(ilen), value.c_str()));
        }
        off += 2 + ilen;
    }
}

// Handles both directions of the command channel: an acknowledgement completes one of our pending
// slots, while anything else is a command from the peer to be acknowledged and carried out once.
// The caller has checked the name and that 16 bytes are present.
void handle_rrmc(pjmedia_rtcp_session* ses, const pj_uint8_t* p, unsigned len)
{
    int subtype = p[0] & 0x1f;
    pj_uint16_t seq = pjm::get_be16(p + 12);
    pj_uint16_t resend = pjm::get_be16(p + 14);
    if (subtype == PJMEDIA_RTCP_RRMC_ACK) {
        int idx = -1;
        for (unsigned i = 0; i < PJMEDIA_RTCP_RRMC_SLOTS; ++i) {
            if (ses->rrmc[i].active && ses->rrmc[i].seq == seq) {
                idx = int(i);
                break;
            }
        }
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [recv ACK] Cmd(seq:%d, re:%d, idx:%d)", int(seq), int(resend), idx));
        // An acknowledgement that matches no active slot, such as a second copy, is ignored.
        if (idx >= 0) {
            if (ses->stream)
                ses->stream->cancel_timer(unsigned(idx));
            // The callback runs while the slot is still active, because
            // pjmedia_rtcp_video_filter_done looks the slot up by seq and reads the value from its
            // buffer. Freeing first would lose the result.
            pjmedia_rtcp_rrmc_cb cb = ses->rrmc[idx].cb;
            if (cb)
                cb(ses, seq, PJMEDIA_RRMC_ACKED);
            rrmc_free(ses, unsigned(idx));
        }
        return;
    }
    // The command value occupies bytes 16 to 19, which are read below.
    if (len < 20) {
        malformed(ses, "APP command", len);
        return;
    }
    // Acknowledge every copy: the first 16 bytes with subtype 0 and length 3.
    pj_uint8_t ack[16];
    std::memcpy(ack, p, 16);
    ack[0] = 0x80;
    pjm::put_be16(ack + 2, 3);
    // The echoed bytes carry the peer's SSRC, so ours is put in its place; seq and resend go back
    // unchanged, and the peer matches on seq.
    pjm::put_be32(ack + 4, ses->ssrc);
    if (ses->stream && ses->stream->has_transport())
        ses->stream->send_rtcp(ack, sizeof(ack));
    PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [recv cmd] Cmd(seq:%d, re:%d, subtype:%d)", int(seq), int(resend), subtype));
    // A resent command has been acknowledged again above but must not act twice, so a known seq
    // returns before the stream is called.
    for (auto& e : ses->rrmc_rx) {
        if (e.valid && e.seq == seq) {
            PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [recv cmd] !Cmd(seq:%d, re:%d, subtype:%d) recv duplicated cmd, last re is %d",
                       int(seq), int(resend), subtype, int(e.resend)));
            e.resend = resend;
            return;
        }
    }
    // The history is a ring, so the newest entry replaces the oldest once it is full.
    pjmedia_rtcp_rrmc_rx& e = ses->rrmc_rx[ses->rrmc_rx_next];
    e.valid = true;
    e.seq = seq;
    e.resend = resend;
    ses->rrmc_rx_next = (ses->rrmc_rx_next + 1) % PJMEDIA_RTCP_RRMC_SLOTS;
    if (!ses->stream)
        return;
    const pj_uint8_t* v = p + 16;
    switch (subtype) {
    case PJMEDIA_RTCP_RRMC_BIT_CTRL:
        ses->stream->on_set_local_video(v[0], v[1], pjm::get_be16(v + 2));
        break;
    case PJMEDIA_RTCP_RRMC_MEDIA_MODE: {
        // Bit 7 is the economic flag and bits 6 and 5 hold the quality code. Codes 2 and 1 map to
        // qualities 1 and 2, the inverse of the table in pjmedia_rtcp_send_media_mode_quality:
        // 0xc0 reads as economic 1, quality 1.
        int economic = (v[0] >> 7) & 1;
        int bits = (v[0] >> 5) & 3;
        int quality = bits == 2 ? 1 : bits == 1 ? 2 : 0;
        ses->stream->on_media_mode(economic, quality);
        break;
    }
    case PJMEDIA_RTCP_RRMC_PAUSE_RESUME: {
        // Four 4-bit codes, one per position, high half first. A single packet can therefore
        // trigger up to four calls, in position order; codes that map to no command are skipped.
        int codes[4] = {v[0] >> 4, v[0] & 15, v[1] >> 4, v[1] & 15};
        for (int pos = 0; pos < 4; ++pos) {
            int cmd = pjmedia_rtcp_pause_resume_command(pos, codes[pos]);
            if (cmd >= 0)
                ses->stream->on_pause_resume(cmd);
        }
        break;
    }
    case PJMEDIA_RTCP_RRMC_VIDEO_FILTER:
        ses->stream->on_video_filter(pjm::get_be32(v));
        break;
    default:
        break;
    }
}

// Expands each entry of a base sequence number and a 16-bit mask into a flat list for the stream.
// Numbers beyond PJMEDIA_RTCP_NACK_MAX_RX are dropped without notice.
void handle_nack(pjmedia_rtcp_session* ses, const pj_uint8_t* p, unsigned len)
{
    pj_uint32_t media_ssrc = pjm::get_be32(p + 8);
    pj_uint16_t list[PJMEDIA_RTCP_NACK_MAX_RX];
    unsigned n = 0;
    for (unsigned off = 12; off + 4 <= len && n < PJMEDIA_RTCP_NACK_MAX_RX; off += 4) {
        pj_uint16_t pid = pjm::get_be16(p + off);
        pj_uint16_t blp = pjm::get_be16(p + off + 2);
        list[n++] = pid;
        for (unsigned b = 0; b < 16 && n < PJMEDIA_RTCP_NACK_MAX_RX; ++b)
            if (blp & (1u << b))
                list[n++] = pj_uint16_t(pid + 1 + b);
    }
    if (ses->stream)
        ses->stream->on_rx_nack(media_ssrc, list, n);
}

} // namespace

// Keeps the mean without storing samples: after 10, a sample of 20 moves it by (20 - 10) / 2 to
// 15. The count has to be raised before the division, which also keeps the first sample from
// dividing by zero.
void pjmedia_rtcp_math_stat::update(pj_int64_t v)
{
    if (n == 0) {
        min = max = v;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    last = v;
    ++n;
    mean += (double(v) - mean) / double(n);
}

void pjmedia_rtcp_session_setting_default(pjmedia_rtcp_session_setting* s)
{
    *s = pjmedia_rtcp_session_setting{};
}

// The session keeps the clock and stream pointers, so both must outlive its use. A clock is
// required, while stream may be null, in which case nothing is sent or reported through it.
// Command slots are cleared without cancelling timers, so a session with pending commands needs
// pjmedia_rtcp_stop_rrmc first.
pj_status_t pjmedia_rtcp_session_init(pjmedia_rtcp_session* ses, pjm::engine_clock* clock,
                                      pjmedia_rtcp_stream_if* stream, const pjmedia_rtcp_session_setting& st)
{
    if (!ses || !clock)
        return PJ_EINVAL;
    ses->clock = clock;
    ses->stream = stream;
    ses->name = st.name ? st.name : "rtcp";
    ses->clock_rate = st.clock_rate;
    ses->pkt_size = st.samples_per_frame;
    ses->ssrc = st.ssrc;
    // Zero means not learned yet; the first sender report fills it in.
    ses->peer_ssrc = 0;
    ses->seq_inited = false;
    ses->received = ses->exp_prior = ses->rx_prior = 0;
    ses->transit = 0;
    ses->jitter = 0;
    ses->outorder_count = 0;
    ses->stat = pjmedia_rtcp_stat{};
    ses->tx_pkt_at_last_report = 0;
    ses->rx_lsr = ses->rx_lsr_time = 0;
    ses->peer_sdes = pjmedia_rtcp_sdes{};
    ses->peer_sdes_bytes = 0;
    ses->stopped = false;
    ses->bit_ctrl_on_reports = false;
    pjsua_vid_loss_rt_create(&ses->loss_rt);
    ses->last_fraction_lost = 0;
    ses->last_lost = ses->total_lost = 0;
    pjmedia_loss_avg_calculator_create(&ses->loss_avg, nullptr);
    ses->loss_avg_result = 0;
    ses->fir_seq = 0;
    ses->rrmc_counter = 0;
    for (auto& s : ses->rrmc)
        s = pjmedia_rtcp_rrmc_slot{};
    ses->media_mode = 0;
    for (auto& e : ses->rrmc_rx)
        e = pjmedia_rtcp_rrmc_rx{};
    ses->rrmc_rx_next = 0;
    ses->rx_malformed = 0;
    return PJ_SUCCESS;
}

// Ends the command channel until the next init: later sends return PJMEDIA_RTCP_RRMC_INVALID.
// Pending commands are dropped without calling their callbacks.
void pjmedia_rtcp_stop_rrmc(pjmedia_rtcp_session* ses)
{
    ses->stopped = true;
    for (unsigned i = 0; i < PJMEDIA_RTCP_RRMC_SLOTS; ++i) {
        if (!ses->rrmc[i].active)
            continue;
        PJ_LOG(3, (THIS_FILE, "[rrmc_destroy_timer=====] trigger: %d", int(i)));
        if (ses->stream)
            ses->stream->cancel_timer(i);
        rrmc_free(ses, i);
    }
}

// The middle 32 bits of the NTP time: 16 bits of seconds and 16 of fraction, in units of 1/65536
// second. It wraps about every 18 hours, so values may only be compared by unsigned subtraction.
pj_uint32_t pjmedia_rtcp_ntp_mid(const pjmedia_rtcp_session* ses)
{
    pj_uint32_t sec, frac;
    ntp_now(ses, &sec, &frac);
    return (sec << 16) | (frac >> 16);
}

pj_uint32_t pjmedia_rtcp_avg_rtt_us(const pjmedia_rtcp_session* ses)
{
    return ses->stat.rtt.n ? pj_uint32_t(ses->stat.rtt.mean) : 0;
}

// Sorts an incoming packet by its sequence number first. Duplicates, late packets and bad ones
// raise their own counter and return, so they reach neither the packet and byte counts nor the
// jitter.
void pjmedia_rtcp_note_rx_rtp(pjmedia_rtcp_session* ses, pj_uint16_t seq, pj_uint32_t ts, unsigned payload_len)
{
    pjmedia_rtp_status st;
    // Read before the update below moves max_seq, so that the missing numbers can be listed.
    pj_uint16_t prev_max = ses->seq_ctrl.max_seq;
    if (!ses->seq_inited) {
        pjmedia_rtp_seq_init(&ses->seq_ctrl, seq);
        ses->seq_inited = true;
        // The first packet has no predecessor; a step of 1 makes it count as in order, with no
        // gap.
        st.diff = 1;
    } else {
        pjmedia_rtp_seq_update(&ses->seq_ctrl, seq, &st);
    }
    if (st.dup) {
        ++ses->stat.rx.dup;
        PJ_LOG(3, (THIS_FILE, "Duplicate packet detected"));
        return;
    }
    if (st.outorder && !st.bad) {
        ++ses->stat.rx.reorder;
        ++ses->outorder_count;
        PJ_LOG(3, (THIS_FILE, "Out-of-order packet detected[%u] seq:%u", ses->outorder_count, unsigned(seq)));
        return;
    }
    if (st.bad) {
        ++ses->stat.rx.discard;
        PJ_LOG(3, (THIS_FILE, "Bad packet discarded"));
        return;
    }
    ++ses->received;
    ++ses->stat.rx.pkt;
    ses->stat.rx.bytes += payload_len;
    if (st.diff > 1) {
        // A step of 4 means three packets are missing.
        int gap = st.diff - 1;
        PJ_LOG(3, (THIS_FILE, "************ [ulvo-arq] %d packet(s) lost ************ ", gap));
        // Serves the log alone. It stops where the number wraps to 0, whereas gap already holds
        // the full count.
        for (pj_uint16_t s = pj_uint16_t(prev_max + 1); s != seq && s > prev_max; ++s)
            PJ_LOG(5, (THIS_FILE, "Seq  %u  lost", unsigned(s)));
        if (ses->clock_rate && ses->pkt_size)
            ses->stat.rx.loss_period.update(pj_int64_t(gap) * ses->pkt_size * 1000000 / ses->clock_rate);
    }
    // Interarrival jitter (RFC 3550 A.8), in timestamp units.
    pj_int64_t arrival_ns = ses->clock->now_ns();
    pj_uint32_t arrival = pj_uint32_t(pj_uint64_t(arrival_ns) / 1000 * ses->clock_rate / 1000000);
    pj_int32_t transit = pj_int32_t(arrival - ts);
    // The count already includes this packet, so a previous transit exists from the second one on.
    if (ses->stat.rx.pkt > 1) {
        // The difference wraps as the timestamps do; a peer's timestamp jump must not overflow it.
        pj_int64_t d = pj_int32_t(pj_uint32_t(transit) - pj_uint32_t(ses->transit));
        if (d < 0)
            d = -d;
        // Moves the estimate a sixteenth of the way towards |d|, with 8 added for rounding: from
        // 0, a difference of 160 gives 168 / 16 = 10. A negative step works too, as the unsigned
        // addition wraps: from 100 with no difference it falls by 5 to 95.
        ses->jitter += pj_uint32_t((pj_int64_t(d) - pj_int64_t(ses->jitter) + 8) / 16);
        if (ses->clock_rate)
            ses->stat.rx.jitter.update(pj_int64_t(ses->jitter) * 1000000 / ses->clock_rate);
    }
    ses->transit = transit;
    ses->last_rx_ms = arrival_ns / 1000000;
}

// Call once for each RTP packet sent: the packet count decides whether the next report is a sender
// report, and the last timestamp goes into it.
void pjmedia_rtcp_tx_rtp(pjmedia_rtcp_session* ses, unsigned payload_len, pj_uint32_t ts, pj_uint16_t seq)
{
    ++ses->stat.tx.pkt;
    ses->stat.tx.bytes += payload_len;
    ses->stat.rtp_tx_last_ts = ts;
    ses->stat.rtp_tx_last_seq = seq;
}

// Building changes the session: it marks the sent packets as reported and adds the lost count to
// total_lost. Build only what will be sent. The buffer must hold 52 bytes even when the result is
// a 32-byte receiver report.
pj_status_t pjmedia_rtcp_build_report(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size, unsigned* len)
{
    if (!ses || !buf || !len || buf_size < 52)
        return PJ_ETOOSMALL;
    // A sender report is due only if RTP has gone out since the last report.
    bool sr = ses->stat.tx.pkt != ses->tx_pkt_at_last_report;
    ses->tx_pkt_at_last_report = ses->stat.tx.pkt;
    unsigned off = 0;
    // A header with SSRC takes 8 bytes, sender information 20 and one report block 24, so 52 or
    // 32.
    unsigned total = sr ? 52 : 32;
    buf[0] = 0x81;
    buf[1] = sr ? RTCP_SR : RTCP_RR;
    // RTCP counts length in 32-bit words minus one: 52 bytes give 12 and 32 bytes give 7.
    pjm::put_be16(buf + 2, pj_uint16_t(total / 4 - 1));
    pjm::put_be32(buf + 4, ses->ssrc);
    off = 8;
    if (sr) {
        pj_uint32_t sec, frac;
        ntp_now(ses, &sec, &frac);
        pjm::put_be32(buf + 8, sec);
        pjm::put_be32(buf + 12, frac);
        pjm::put_be32(buf + 16, ses->stat.rtp_tx_last_ts);
        pjm::put_be32(buf + 20, ses->stat.tx.pkt);
        pjm::put_be32(buf + 24, ses->stat.tx.bytes);
        PJ_LOG(3, (THIS_FILE, "TX RTCP SR: ntp_ts=%p", (void*)(uintptr_t)((sec << 16) | (frac >> 16))));
        off = 28;
    }
    // Report block: loss from the receive loss counter.
    pj_int32_t lost = 0;
    pj_uint8_t fraction = pjsua_vid_loss_rt_get(&ses->loss_rt, &lost);
    ses->last_fraction_lost = fraction;
    ses->last_lost = lost;
    ses->total_lost += lost;
    ses->stat.rx.loss = pj_uint32_t(ses->total_lost < 0 ? 0 : ses->total_lost);
    pj_uint8_t* rb = buf + off;
    pjm::put_be32(rb, ses->peer_ssrc);
    rb[4] = fraction;
    // Keeps the low 24 bits in two's complement, so -1 goes out as 0xffffff, the form
    // handle_report_block extends again.
    pj_uint32_t cum = pj_uint32_t(lost) & 0xffffff;
    rb[5] = pj_uint8_t(cum >> 16);
    rb[6] = pj_uint8_t(cum >> 8);
    rb[7] = pj_uint8_t(cum);
    pjm::put_be32(rb + 8, ses->seq_ctrl.cycles + ses->seq_ctrl.max_seq);
    pjm::put_be32(rb + 12, ses->jitter);
    pj_uint32_t dlsr = 0;
    pj_uint32_t now = pjmedia_rtcp_ntp_mid(ses);
    // The delay since the peer's last sender report, in 1/65536 second. The peer subtracts it,
    // together with the echoed lsr, from its own time to get the round trip; both fields stay 0
    // until a sender report has arrived.
    if (ses->rx_lsr_time)
        dlsr = now - ses->rx_lsr_time;
    pjm::put_be32(rb + 16, ses->rx_lsr);
    pjm::put_be32(rb + 20, ses->rx_lsr ? dlsr : 0);
    if (!sr)
        PJ_LOG(3, (THIS_FILE, "Tx RTCP RR: lsr=%p, lsr_time=%p, now=%p, dlsr=%p(%ds:%03dms)",
                   (void*)(uintptr_t)ses->rx_lsr, (void*)(uintptr_t)ses->rx_lsr_time, (void*)(uintptr_t)now,
                   (void*)(uintptr_t)dlsr, int(dlsr >> 16), int((dlsr & 0xffff) * 1000 >> 16)));
    *len = total;
    return PJ_SUCCESS;
}

// Writes a single chunk with one CNAME item. A name longer than 255 bytes is cut, since its length
// goes into one byte.
pj_status_t pjmedia_rtcp_build_rtcp_sdes(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size,
                                         unsigned* len, const std::string& cname)
{
    unsigned clen = unsigned(std::min<size_t>(cname.size(), 255));
    unsigned body = 4 + 2 + clen + 1;  // SSRC, CNAME item, end item
    // Rounds the chunk up to whole words: a 3-byte name makes a body of 10, padded to 12, and a
    // total of 16.
    unsigned total = 4 + ((body + 3) & ~3u);
    if (!buf || !len || buf_size < total)
        return PJ_ETOOSMALL;
    // The zeros serve as the end item and the padding, so neither is written separately.
    std::memset(buf, 0, total);
    buf[0] = 0x81;
    buf[1] = RTCP_SDES;
    pjm::put_be16(buf + 2, pj_uint16_t(total / 4 - 1));
    pjm::put_be32(buf + 4, ses->ssrc);
    buf[8] = 1;
    buf[9] = pj_uint8_t(clen);
    std::memcpy(buf + 10, cname.data(), clen);
    *len = total;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_rtcp_build_rtcp_bye(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size,
                                        unsigned* len, const std::string& reason)
{
    unsigned rlen = unsigned(std::min<size_t>(reason.size(), 255));
    // Without a reason the packet is 8 bytes. A reason adds its length byte and padding: 3
    // characters make 4 more bytes, 12 in total.
    unsigned total = 8 + (rlen ? ((1 + rlen + 3) & ~3u) : 0);
    if (!buf || !len || buf_size < total)
        return PJ_ETOOSMALL;
    std::memset(buf, 0, total);
    buf[0] = 0x81;
    buf[1] = RTCP_BYE;
    pjm::put_be16(buf + 2, pj_uint16_t(total / 4 - 1));
    pjm::put_be32(buf + 4, ses->ssrc);
    if (rlen) {
        buf[8] = pj_uint8_t(rlen);
        std::memcpy(buf + 9, reason.data(), rlen);
    }
    *len = total;
    return PJ_SUCCESS;
}

// Walks the parts of a compound packet. A fault in the framing drops the rest, because the next
// part can no longer be found; a fault inside a part loses that part alone, and the walk goes on
// at its stated length.
void pjmedia_rtcp_parse(pjmedia_rtcp_session* ses, const void* pkt, unsigned len)
{
    const auto* p = static_cast<const pj_uint8_t*>(pkt);
    if (!ses || !p)
        return;
    unsigned off = 0;
    while (off < len) {
        if (len - off < 4) {
            malformed(ses, "trailing bytes", len - off);
            return;
        }
        const pj_uint8_t* h = p + off;
        // The field counts words minus one, so plen is at least 4 and the loop always moves
        // forward.
        unsigned plen = (unsigned(pjm::get_be16(h + 2)) + 1) * 4;
        if ((h[0] >> 6) != 2) {
            malformed(ses, "part with a version other than 2", len - off);
            return;
        }
        if (plen > len - off) {
            malformed(ses, "part running past the packet", len - off);
            return;
        }
        unsigned count = h[0] & 0x1f;
        switch (h[1]) {
        case RTCP_SR:
            if (plen < 28) {
                malformed(ses, "SR", plen);
                break;
            }
            // The first sender report fixes the peer's SSRC, which our report blocks then name;
            // later ones do not change it.
            ses->peer_ssrc = ses->peer_ssrc ? ses->peer_ssrc : pjm::get_be32(h + 4);
            // The sender's NTP time is cut to its middle 32 bits and echoed in our next report,
            // with the local arrival time kept beside it for the delay.
            ses->rx_lsr = (pjm::get_be32(h + 8) << 16) | (pjm::get_be32(h + 12) >> 16);
            ses->rx_lsr_time = pjmedia_rtcp_ntp_mid(ses);
            PJ_LOG(3, (THIS_FILE, "Rx RTCP SR: ntp_ts=%p", (void*)(uintptr_t)ses->rx_lsr));
            // The report block follows 28 bytes of header and sender information, so 52 bytes are
            // needed. Only the first block is read, here and in receiver reports.
            if (count > 0 && plen >= 52)
                handle_report_block(ses, h + 28, pjm::get_be32(h + 4));
            break;
        case RTCP_RR:
            if (count > 0) {
                if (plen < 32)
                    malformed(ses, "RR", plen);
                else
                    handle_report_block(ses, h + 8, pjm::get_be32(h + 4));
            }
            break;
        case RTCP_SDES:
            if (count > 0 && plen >= 8)
                handle_sdes(ses, h, plen);
            break;
        case RTCP_BYE: {
            // The reason follows one 4-byte SSRC per count, so at offset 8 for a count of 1. The
            // text is optional, and at most 64 characters of it are kept.
            unsigned roff = 4 + 4 * count;
            if (roff < plen) {
                unsigned rlen = std::min<unsigned>(h[roff], 64);
                if (roff + 1 + rlen > plen) {
                    malformed(ses, "BYE", plen);
                    break;
                }
                ses->bye_reason.assign(reinterpret_cast<const char*>(h + roff + 1), rlen);
                PJ_LOG(5, (THIS_FILE, "Received RTCP BYE, reason: %.*s", int(rlen), ses->bye_reason.c_str()));
            }
            break;
        }
        case RTCP_APP:
            // The length test comes first, as the name and the command's sequence fields reach up
            // to byte 16. APP packets with another name are ignored.
            if (plen >= 16 && std::memcmp(h + 8, kRrmcName, 4) == 0)
                handle_rrmc(ses, h, plen);
            else if (plen < 12)
                malformed(ses, "APP", plen);
            break;
        case RTCP_RTPFB:
            // In feedback packets the count bits hold the message format: 1 is the generic NACK
            // here, and 4 below is the full intra request. Other formats are skipped.
            if (count == 1) {
                if (plen < 12)
                    malformed(ses, "Generic NACK", plen);
                else
                    handle_nack(ses, h, plen);
            }
            break;
        case RTCP_PSFB:
            // The payload is not looked at, so no length check is needed.
            if (count == 4 && ses->stream)
                ses->stream->on_rx_fir();
            break;
        // Listed so that it is passed over without the unknown-type log.
        case RTCP_XR:
            break;
        default:
            PJ_LOG(3, (THIS_FILE, "Received unknown RTCP packet type=%d", int(h[1])));
            break;
        }
        off += plen;
    }
}

// Packs lost sequence numbers, given in ascending order, into entries of a base and a mask of
// followers: 100, 101, 105 become base 100 with mask 0x0011. A null session is allowed and gives a
// sender SSRC of 0.
pj_status_t pjmedia_rtcp_build_rtcp_nack(pjmedia_rtcp_session* ses, unsigned count, const pj_uint16_t* list,
                                         pj_uint32_t media_ssrc, pj_uint8_t* buf, unsigned* len)
{
    if (!buf || !len || (count && !list))
        return PJ_EINVAL;
    buf[0] = 0x81;
    buf[1] = RTCP_RTPFB;
    pjm::put_be32(buf + 4, ses ? ses->ssrc : 0);
    pjm::put_be32(buf + 8, media_ssrc);
    unsigned off = 12;
    unsigned fcis = 0;
    unsigned i = 0;
    while (i < count && fcis < 253) {
        // The buffer size is not passed in. The last entry may start at 992, so a long list needs
        // 996 bytes; that holds 246 entries, and needing one more returns PJ_ENOMEM with *len
        // untouched.
        if (off > 992) {
            PJ_LOG(2, (THIS_FILE, "longer than max mtu"));
            return PJ_ENOMEM;
        }
        pj_uint16_t pid = list[i++];
        pj_uint16_t blp = 0;
        pj_uint16_t limit = pj_uint16_t(pid + 16);
        while (i < count) {
            pj_uint16_t n = list[i];
            // Near the top of the range a small number has wrapped past 0, so it starts an entry
            // of its own.
            if (limit >= 65281 && n < 4095)
                break;
            if (!(n < limit))
                break;
            unsigned bit = pj_uint16_t(n - pid - 1);
            // A repeated or earlier number turns into a large value in this 16-bit subtraction and
            // is stopped here before the shift. Bit 14, for pid + 15, is the highest used; pid +
            // 16 starts a new entry.
            if (bit > 14)
                break;
            blp = pj_uint16_t(blp | (1u << bit));
            ++i;
        }
        pjm::put_be16(buf + off, pid);
        pjm::put_be16(buf + off + 2, blp);
        off += 4;
        ++fcis;
    }
    // Header and two SSRCs are three words, plus one per entry, minus one.
    pjm::put_be16(buf + 2, pj_uint16_t(2 + fcis));
    *len = off;
    return PJ_SUCCESS;
}

// Writes a fixed 20 bytes, which buf must have room for. The target stream is named in the entry
// at offset 12, while the media SSRC in the header stays 0.
pj_status_t pjmedia_rtcp_build_fir(pjmedia_rtcp_session* ses, pj_uint32_t media_ssrc, pj_uint8_t* buf, unsigned* len)
{
    if (!ses || !buf || !len)
        return PJ_EINVAL;
    std::memset(buf, 0, 20);
    buf[0] = 0x84;
    buf[1] = RTCP_PSFB;
    pjm::put_be16(buf + 2, 4);
    pjm::put_be32(buf + 4, ses->ssrc);
    pjm::put_be32(buf + 8, 0);
    pjm::put_be32(buf + 12, media_ssrc);
    // Grows with each request built, so the receiver can tell a new request from a repeated one.
    buf[16] = ses->fir_seq++;
    *len = 20;
    return PJ_SUCCESS;
}

// Takes a slot, sends the command once and arms the slot's timer, which repeats it until it is
// acknowledged. Returns the sequence number, or PJMEDIA_RTCP_RRMC_INVALID when there is no
// transport or the session is stopped. value4 is null or points to 4 bytes.
pj_uint16_t send_rrmc_cmd(pjmedia_rtcp_session* ses, int subtype, const pj_uint8_t* value4, pjmedia_rtcp_rrmc_cb cb)
{
    int idx = -1;
    for (unsigned i = 0; i < PJMEDIA_RTCP_RRMC_SLOTS; ++i) {
        if (!ses->rrmc[i].active) {
            idx = int(i);
            break;
        }
    }
    if (idx < 0) {
        // Cache full: the oldest pending command fails.
        unsigned oldest = 0;
        for (unsigned i = 1; i < PJMEDIA_RTCP_RRMC_SLOTS; ++i)
            if (ses->rrmc[i].seq < ses->rrmc[oldest].seq)
                oldest = i;
        pjmedia_rtcp_rrmc_slot& o = ses->rrmc[oldest];
        if (ses->stream)
            ses->stream->cancel_timer(oldest);
        // Told before the slot is freed, for the same lookup as on an acknowledgement.
        if (o.cb)
            o.cb(ses, o.seq, PJMEDIA_RRMC_FAILED);
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [find valid] !Cmd(seq:%d, re:%d, idx:%d) Failed due to rrmc cache full",
                   int(o.seq), int(o.resend), int(oldest)));
        rrmc_free(ses, oldest);
        idx = int(oldest);
    }
    if (!ses->stream || !ses->stream->has_transport()) {
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [1st send] !!Failed There is no transport in vid_stream"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    pjmedia_rtcp_rrmc_slot& s = ses->rrmc[idx];
    s.seq = pj_uint16_t(ses->rrmc_counter++);
    s.resend = 0;
    s.active = true;
    s.cb = cb;
    // The timer measures its time limit from here, not from the latest resend.
    s.first_send_ms = now_ms(ses);
    s.buf[0] = pj_uint8_t(0x80 + (subtype & 0x1f));
    s.buf[1] = RTCP_APP;
    pjm::put_be16(s.buf + 2, 4);
    pjm::put_be32(s.buf + 4, ses->ssrc);
    std::memcpy(s.buf + 8, kRrmcName, 4);
    pjm::put_be16(s.buf + 12, s.seq);
    pjm::put_be16(s.buf + 14, 0);
    if (value4)
        std::memcpy(s.buf + 16, value4, 4);
    else
        std::memset(s.buf + 16, 0, 4);
    s.len = 20;
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] *Cmd(seq:%d, re:%d, idx:%d): session has already stoped",
                   int(s.seq), 0, idx));
        rrmc_free(ses, unsigned(idx));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    // The acknowledgement can arrive inside send_rtcp and free the slot, and a callback may even
    // reuse it for a newer command. Comparing the saved number afterwards keeps a timer from being
    // armed for a finished command.
    pj_uint16_t sent_seq = s.seq;
    ses->stream->send_rtcp(s.buf, s.len);
    if (!s.active || s.seq != sent_seq)
        return sent_seq;  // acknowledged while sending
    // Microseconds divided by 500 are twice the round trip in milliseconds, doubled again when
    // below 50. A mean of 20 ms gives 40, then 80; 100 ms gives 200; with no samples yet the clamp
    // supplies 80.
    pj_uint32_t x = pjmedia_rtcp_avg_rtt_us(ses) / 500;
    if (x < 50)
        x *= 2;
    unsigned delay = clamp_delay(x);
    pj_uint16_t seq = s.seq;
    if (!ses->stream->schedule_timer(unsigned(idx), delay)) {
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [1st send] !Cmd(seq:%d, re:%d, idx:%d) Failed to create RTCP RRMC timer",
                   int(seq), 0, idx));
        // Without a timer nothing would ever release the slot, so it is given back although the
        // command went out once.
        rrmc_free(ses, unsigned(idx));
        return seq;
    }
    PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [1st send] Cmd(seq:%d, re:%d, idx:%d) next trigger: %d ms ---", int(seq), 0,
               idx, int(delay)));
    if (cb)
        cb(ses, seq, PJMEDIA_RRMC_SENT);
    return seq;
}

// Runs when a slot's timer fires; id is the slot index. It resends and rearms while the limits
// allow, and otherwise reports failure and frees the slot.
void pjmedia_rtcp_on_rrmc_timer(pjmedia_rtcp_session* ses, unsigned id)
{
    if (id >= PJMEDIA_RTCP_RRMC_SLOTS)
        return;
    pjmedia_rtcp_rrmc_slot& s = ses->rrmc[id];
    if (!s.active) {
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] *Cmd(seq:%d, re:%d, idx:%d) has been already confirmed or invalid",
                   int(s.seq), int(s.resend), int(id)));
        return;
    }
    pj_int64_t elapsed = now_ms(ses) - s.first_send_ms;
    // Whichever limit is met first ends the command. At the shortest delay of 80 ms the 37 resends
    // are used up after about 3 seconds; with longer delays the 5000 ms decide.
    if (elapsed <= 5000 && s.resend < 37) {
        ++s.resend;
        // Only the resend counter changes in the stored packet; seq stays, so the peer recognises
        // the copy.
        pjm::put_be16(s.buf + 14, s.resend);
        if (ses->stopped) {
            PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] *Cmd(seq:%d, re:%d, idx:%d): session has already stoped",
                       int(s.seq), int(s.resend), int(id)));
            return;
        }
        if (ses->stream)
            ses->stream->send_rtcp(s.buf, s.len);
        if (!s.active)
            return;  // acknowledged while sending
        // Resends wait about four round trips: a mean of 50000 microseconds gives 200 ms.
        unsigned delay = clamp_delay(pjmedia_rtcp_avg_rtt_us(ses) / 250);
        if (!ses->stream || !ses->stream->schedule_timer(id, delay))
            PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] !Cmd(seq:%d, re:%d, idx:%d) Failed to create RTCP RRMC timer",
                       int(s.seq), int(s.resend), int(id)));
        PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] Cmd(seq:%d, re:%d, idx:%d) next trigger after %u ms. Elapsed %u ms",
                   int(s.seq), int(s.resend), int(id), delay, unsigned(elapsed)));
        return;
    }
    if (ses->stream)
        ses->stream->cancel_timer(id);
    pjmedia_rtcp_rrmc_cb cb = s.cb;
    pj_uint16_t seq = s.seq;
    // Called before rrmc_free so that the callback can still find the slot and its value.
    if (cb)
        cb(ses, seq, PJMEDIA_RRMC_FAILED);
    PJ_LOG(3, (THIS_FILE, "[send_rrmc_cmd] [resend] !Cmd(seq:%d, re:%d, idx:%d) Failed due to rrmc timeout", int(seq),
               int(s.resend), int(id)));
    rrmc_free(ses, id);
}

// Sends resolution id, frame rate and bit rate as 1, 1 and 2 bytes, the layout handle_rrmc reads
// back. Larger values lose their upper bits: kbps must stay within 65535.
pj_uint16_t pjmedia_rtcp_send_bit_ctrl(pjmedia_rtcp_session* ses, int res_id, int fps, int kbps)
{
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[pjmedia_rtcp_send_bit_ctrl] rtcp session has already stoped"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    pj_uint8_t v[4] = {pj_uint8_t(res_id), pj_uint8_t(fps), 0, 0};
    pjm::put_be16(v + 2, pj_uint16_t(kbps));
    return send_rrmc_cmd(ses, PJMEDIA_RTCP_RRMC_BIT_CTRL, v, nullptr);
}

pj_uint16_t pjmedia_rtcp_send_media_mode_economic(pjmedia_rtcp_session* ses, int on)
{
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[pjmedia_rtcp_send_media_mode_economic] rtcp session has already stoped"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    // media_mode holds both the economic flag and the quality, and the whole byte is sent each
    // time, so changing bit 7 alone repeats the current quality.
    ses->media_mode = pj_uint8_t(on ? (ses->media_mode | 0x80) : (ses->media_mode & 0x7f));
    pj_uint8_t v[4] = {ses->media_mode, 0, 0, 0};
    return send_rrmc_cmd(ses, PJMEDIA_RTCP_RRMC_MEDIA_MODE, v, nullptr);
}

pj_uint16_t pjmedia_rtcp_send_media_mode_quality(pjmedia_rtcp_session* ses, int quality)
{
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[pjmedia_rtcp_send_media_mode_quality] rtcp session has already stoped"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    static const pj_uint8_t bits[3] = {0x00, 0x40, 0x20};
    // 0x9f clears bits 6 and 5 and keeps the economic flag: 0x80 with quality 1 becomes 0xc0. A
    // quality outside 0 to 2 changes nothing, but the current mode is still sent.
    if (quality >= 0 && quality <= 2)
        ses->media_mode = pj_uint8_t((ses->media_mode & 0x9f) | bits[quality]);
    pj_uint8_t v[4] = {ses->media_mode, 0, 0, 0};
    return send_rrmc_cmd(ses, PJMEDIA_RTCP_RRMC_MEDIA_MODE, v, nullptr);
}

pj_uint16_t pjmedia_rtcp_send_pause_resume(pjmedia_rtcp_session* ses, int a, int b, int c, int d)
{
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[pjmedia_rtcp_send_pause_resume] rtcp session has already stoped"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    // For the first two positions codes 3 and 4 decode to the same commands as 1 and 2, so they
    // are reduced. In c and d they name separate commands and have to stay.
    if (a == 3 || a == 4)
        a -= 2;
    if (b == 3 || b == 4)
        b -= 2;
    pj_uint8_t v[4] = {pj_uint8_t(((a & 15) << 4) | (b & 15)), pj_uint8_t(((c & 15) << 4) | (d & 15)), 0, 0};
    return send_rrmc_cmd(ses, PJMEDIA_RTCP_RRMC_PAUSE_RESUME, v, nullptr);
}

pj_uint16_t pjmedia_rtcp_send_video_filter(pjmedia_rtcp_session* ses, pj_uint32_t value)
{
    if (ses->stopped) {
        PJ_LOG(3, (THIS_FILE, "[pjmedia_rtcp_send_video_filter] rtcp session has already stoped"));
        return PJMEDIA_RTCP_RRMC_INVALID;
    }
    pj_uint8_t v[4];
    pjm::put_be32(v, value);
    // The callback passes the final outcome on to the stream, which the other commands do not ask
    // for.
    return send_rrmc_cmd(ses, PJMEDIA_RTCP_RRMC_VIDEO_FILTER, v, &pjmedia_rtcp_video_filter_done);
}

// Reports 1 for acknowledged and 0 for failed, along with the value that was sent. The value lives
// only in the slot's packet, so this works only while the slot is active; the first-send notice is
// ignored.
void pjmedia_rtcp_video_filter_done(pjmedia_rtcp_session* ses, pj_uint16_t seq, int status)
{
    if (status == PJMEDIA_RRMC_SENT || !ses->stream || !ses->stream->has_cmd_result_cb())
        return;
    for (const auto& s : ses->rrmc) {
        if (s.active && s.seq == seq) {
            ses->stream->on_cmd_result(status == PJMEDIA_RRMC_ACKED ? 1 : 0, pjm::get_be32(s.buf + 16));
            return;
        }
    }
}

// Maps a command from 0 to 11 to its four position codes: command 8 gives 0, 0, 3, 0. Any other
// number gives all zeros, which decode to no command.
void pjmedia_rtcp_pause_resume_codes(int command, int* a, int* b, int* c, int* d)
{
    static const int table[12][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0},
                                     {0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}, {0, 0, 0, 2},
                                     {0, 0, 3, 0}, {0, 0, 4, 0}, {0, 0, 0, 3}, {0, 0, 0, 4}};
    int r[4] = {0, 0, 0, 0};
    if (command >= 0 && command < 12)
        std::memcpy(r, table[command], sizeof(r));
    *a = r[0];
    *b = r[1];
    *c = r[2];
    *d = r[3];
}

// The reverse of the table above for one position: position 2 with code 3 gives 8. Changes to
// either must be made in both. Returns -1 for code 0, unknown codes and unknown positions, which
// handle_rrmc skips.
int pjmedia_rtcp_pause_resume_command(int position, int code)
{
    if (code == 0)
        return -1;
    switch (position) {
    case 0: return (code == 1 || code == 3) ? 0 : (code == 2 || code == 4) ? 1 : -1;
    case 1: return (code == 1 || code == 3) ? 2 : (code == 2 || code == 4) ? 3 : -1;
    case 2: return code == 1 ? 4 : code == 2 ? 5 : code == 3 ? 8 : code == 4 ? 9 : -1;
    case 3: return code == 1 ? 6 : code == 2 ? 7 : code == 3 ? 10 : code == 4 ? 11 : -1;
    default: return -1;
    }
}
