/*
 * Builds and parses RTP headers and tracks the sequence numbers of a received stream. On the
 * sending side a session holds the payload type, SSRC, timestamp and extension fields; the setters
 * change those fields and each later encode writes them out. On the receiving side, decode checks
 * a packet and fills a header, which the caller then hands to the session update to judge its
 * order. Decode changes nothing in the session but its error count, so a packet counts as received
 * only through the update. Nothing here takes a lock.
 */
#include "pjmedia/rtp.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"

#include <algorithm>
#include <cstring>

#define THIS_FILE "rtp"

namespace {
constexpr pj_uint16_t kMaxDropout = 3000;
constexpr pj_uint16_t kMaxMisorder = 100;
constexpr pj_uint32_t kMinSequential = 2;
constexpr pj_uint32_t kSeqMod = 1u << 16;
} // namespace

pj_status_t pjmedia_rtp_session_init(pjmedia_rtp_session* ses, int default_pt, pj_uint32_t ssrc)
{
    // The payload type has seven bits in the header, hence the limit of 127.
    if (!ses || default_pt < 0 || default_pt > 127)
        return PJ_EINVAL;
    *ses = pjmedia_rtp_session{};
    ses->out_pt = pj_uint8_t(default_pt);
    ses->out_ssrc = ssrc;
    return PJ_SUCCESS;
}

void pjmedia_rtp_set_ext_frame_class(pjmedia_rtp_session* ses, unsigned bit_info)
{
    // Keeps bits 1 and 2 of bit_info and ignores bit 0: 5 gives 2.
    ses->ext_frame_class = (bit_info >> 1) & 3;
    ses->ext_on = true;
}

void pjmedia_rtp_set_ext_angle(pjmedia_rtp_session* ses, unsigned angle)
{
    ses->ext_angle = angle & 3;
    ses->ext_on = true;
}

void pjmedia_rtp_set_ext_size(pjmedia_rtp_session* ses, pj_uint16_t width, pj_uint16_t height)
{
    ses->ext_width = width;
    ses->ext_height = height;
    ses->ext_on = true;
}

pj_status_t pjmedia_rtp_set_ext_side_data(pjmedia_rtp_session* ses, const void* data, unsigned len)
{
    // Oversized data is refused before anything is copied, so the previous side data stays in
    // force. A length of 0 clears it, and data may then be null.
    if (len > PJMEDIA_RTP_EXT_MAX_SIDE || (len && !data))
        return PJ_EINVAL;
    if (len)
        std::memcpy(ses->ext_side, data, len);
    ses->ext_side_len = pj_uint16_t(len);
    ses->ext_on = true;
    return PJ_SUCCESS;
}

unsigned pjmedia_rtp_encode_rtp(pjmedia_rtp_session* ses, int pt, int m, unsigned payload_len, unsigned ts_len,
                                pj_uint8_t* buf, unsigned buf_len)
{
    (void)payload_len;
    // Side data is padded to whole 32-bit words: 5 bytes take 2 words, so the extension is 4 + 4 *
    // (2 + 2) = 20 bytes.
    unsigned side_words = (ses->ext_side_len + 3u) / 4u;
    unsigned ext_bytes = ses->ext_on ? 4u + 4u * (2u + side_words) : 0u;
    unsigned hdr_len = PJMEDIA_RTP_HDR_LEN + ext_bytes;
    // This check comes before any state changes, so a failed call uses up neither a sequence
    // number nor timestamp.
    if (!buf || buf_len < hdr_len)
        return 0;
    // The timestamp moves before it is written, while the sequence number moves after, so ts_len
    // is the step from the previous packet to this one.
    ses->out_ts += ts_len;
    buf[0] = pj_uint8_t(0x80 | (ses->ext_on ? 0x10 : 0));
    buf[1] = pj_uint8_t((m ? 0x80 : 0) | (pt & 0x7f));
    pjm::put_be16(buf + 2, ses->out_seq);
    pjm::put_be32(buf + 4, ses->out_ts);
    pjm::put_be32(buf + 8, ses->out_ssrc);
    if (ses->ext_on) {
        pj_uint8_t* e = buf + PJMEDIA_RTP_HDR_LEN;
        pjm::put_be16(e, 0);
        pjm::put_be16(e + 2, pj_uint16_t(2 + side_words));
        e[4] = 6;
        e[5] = pj_uint8_t((ses->ext_frame_class & 3) | ((ses->ext_angle & 3) << 2));
        // The extension's own fields are low byte first, unlike the big-endian RTP fields; decode
        // must read them the same way.
        e[6] = pj_uint8_t(ses->ext_side_len & 0xff);
        e[7] = pj_uint8_t(ses->ext_side_len >> 8);
        e[8] = pj_uint8_t(ses->ext_width & 0xff);
        e[9] = pj_uint8_t(ses->ext_width >> 8);
        e[10] = pj_uint8_t(ses->ext_height & 0xff);
        e[11] = pj_uint8_t(ses->ext_height >> 8);
        std::memset(e + 12, 0, 4u * side_words);
        if (ses->ext_side_len)
            std::memcpy(e + 12, ses->ext_side, ses->ext_side_len);
    }
    ++ses->out_seq;
    ++ses->out_extseq;
    return hdr_len;
}

// Output pointers may be null, and they are written only once the whole packet has passed its
// checks.
pj_status_t pjmedia_rtp_decode_rtp(pjmedia_rtp_session* ses, const void* pkt, unsigned len,
                                   pjmedia_rtp_hdr* hdr, unsigned* hdr_len, const pj_uint8_t** payload,
                                   unsigned* payload_len, pjmedia_rtp_ext_info* ext)
{
    const auto* p = static_cast<const pj_uint8_t*>(pkt);
    auto fail = [&](pj_status_t st, const char* why) {
        if (ses)
            ++ses->decode_errors;
        PJ_LOG(4, (THIS_FILE, "RTP packet dropped (%s), %u bytes", why, len));
        return st;
    };
    if (!p || len < PJMEDIA_RTP_HDR_LEN)
        return fail(PJMEDIA_RTP_EINLEN, "shorter than the header");
    pjmedia_rtp_hdr h;
    h.v = p[0] >> 6;
    h.p = (p[0] >> 5) & 1;
    h.x = (p[0] >> 4) & 1;
    h.cc = p[0] & 0x0f;
    h.m = p[1] >> 7;
    h.pt = p[1] & 0x7f;
    h.seq = pjm::get_be16(p + 2);
    h.ts = pjm::get_be32(p + 4);
    h.ssrc = pjm::get_be32(p + 8);
    if (h.v != 2)
        return fail(PJMEDIA_RTP_EINVER, "version");
    unsigned off = PJMEDIA_RTP_HDR_LEN + 4u * h.cc;
    if (off > len)
        return fail(PJMEDIA_RTP_EINLEN, "contributing sources");
    pjmedia_rtp_ext_info info;
    if (h.x) {
        if (off + 4 > len)
            return fail(PJMEDIA_RTP_EINLEN, "extension header");
        const pj_uint8_t* e = p + off;
        info.present = true;
        info.profile = pjm::get_be16(e);
        info.words = pjm::get_be16(e + 2);
        unsigned ext_len = 4u + 4u * info.words;
        // Checked before the extension fields are read, since the word count comes from the
        // packet.
        if (off + ext_len > len)
            return fail(PJMEDIA_RTP_EINLEN, "extension");
        if (info.profile == 0 && info.words >= 2) {
            info.has_size = true;
            info.frame_class = e[5] & 3;
            info.angle = (e[5] >> 2) & 3;
            info.side_len = pj_uint16_t(e[6] | (e[7] << 8));
            info.width = pj_uint16_t(e[8] | (e[9] << 8));
            info.height = pj_uint16_t(e[10] | (e[11] << 8));
            // The side data follows 8 bytes of fixed fields and must fit in the declared words.
            // The pointer refers into the packet, so it is valid only as long as the packet
            // buffer.
            if (info.side_len && 8u + info.side_len <= 4u * info.words)
                info.side = e + 12;
        }
        off += ext_len;
    }
    unsigned end = len;
    if (h.p) {
        unsigned pad = p[len - 1];
        // The last byte counts the padding, itself included. Refusing a count that reaches into
        // the headers keeps end - off from wrapping below zero.
        if (pad == 0 || off + pad > len)
            return fail(PJMEDIA_RTP_EINLEN, "padding");
        end = len - pad;
    }
    if (hdr)
        *hdr = h;
    if (hdr_len)
        *hdr_len = off;
    if (payload)
        *payload = p + off;
    if (payload_len)
        *payload_len = end - off;
    if (ext)
        *ext = info;
    return PJ_SUCCESS;
}

void pjmedia_rtp_seq_init(pjmedia_rtp_seq_session* s, pj_uint16_t seq)
{
    s->base_seq = seq;
    s->max_seq = seq;
    // One more than 65536 cannot equal a 16-bit sequence number, so no jump is pending.
    s->bad_seq = kSeqMod + 1;
    s->cycles = 0;
}

// Apart from diff, flags are not cleared on entry, so the caller passes a fresh status.
void pjmedia_rtp_seq_update(pjmedia_rtp_seq_session* s, pj_uint16_t seq, pjmedia_rtp_status* st)
{
    pjmedia_rtp_status local;
    if (!st)
        st = &local;
    pj_uint16_t udelta = pj_uint16_t(seq - s->max_seq);
    st->diff = 0;
    if (s->probation) {
        // Source is not valid until MIN_SEQUENTIAL packets in order have been received.
        st->probation = 1;
        if (seq == pj_uint16_t(s->max_seq + 1)) {
            --s->probation;
            s->max_seq = seq;
            st->diff = 1;
            if (s->probation == 0) {
                pjmedia_rtp_seq_init(s, seq);
                st->probation = 0;
            }
        } else {
            // The packet that broke the run counts as the first of a new one.
            s->probation = kMinSequential - 1;
            s->max_seq = seq;
        }
        return;
    }
    if (udelta == 0) {
        st->dup = 1;
    } else if (udelta < kMaxDropout) {
        // A small forward step to a lower number means a wrap: from 65534 to 3 the step is 5, and
        // cycles grows by 65536.
        if (seq < s->max_seq)
            s->cycles += kSeqMod;
        s->max_seq = seq;
        st->diff = udelta;
    } else if (udelta <= kSeqMod - kMaxMisorder) {
        // A very large jump: accept it only when the next packet follows it.
        if (seq == s->bad_seq) {
            pjmedia_rtp_seq_init(s, seq);
            st->restart = 1;
            st->diff = 1;
        } else {
            // With max_seq at 100, a jump to 20000 is marked bad and 20001 is remembered; if 20001
            // comes next, the sequence restarts there. max_seq is untouched meanwhile, so one
            // stray packet does not disturb the stream. The mask turns 65536 into 0.
            s->bad_seq = (pj_uint32_t(seq) + 1) & (kSeqMod - 1);
            st->bad = 1;
        }
    } else {
        // Reached when the packet is 1 to 99 behind max_seq, which stays put.
        st->outorder = 1;  // duplicate or reordered packet
    }
}

void pjmedia_rtp_session_update2(pjmedia_rtp_session* ses, const pjmedia_rtp_hdr& hdr,
                                 pjmedia_rtp_status* status, bool check_pt)
{
    pjmedia_rtp_status st;
    // A wrong payload type returns before the SSRC or sequence state is touched.
    if (check_pt && hdr.pt != ses->out_pt) {
        st.bad_pt = 1;
        if (status)
            *status = st;
        return;
    }
    if (ses->peer_ssrc == 0)
        ses->peer_ssrc = hdr.ssrc;
    if (hdr.ssrc != ses->peer_ssrc) {
        st.bad_ssrc = 1;
        // The new source becomes the expected one, so the change is flagged once, and the packet
        // still goes through the sequence check.
        ses->peer_ssrc = hdr.ssrc;
    }
    if (!ses->seq_inited) {
        pjmedia_rtp_seq_init(&ses->seq_ctrl, hdr.seq);
        // The first packet is accepted at once, with no probation run.
        ses->seq_ctrl.probation = 0;
        ses->seq_inited = true;
        st.diff = 1;
    } else {
        pjmedia_rtp_seq_update(&ses->seq_ctrl, hdr.seq, &st);
    }
    if (!st.dup && !st.outorder && !st.bad)
        ++ses->received;
    if (status)
        *status = st;
}
