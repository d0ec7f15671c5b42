/*
 * Keeps recent RTP media and XOR parity (FEC) packets in two rings ordered by sequence number, and
 * rebuilds a media packet when a parity packet lacks just one of those it covers.
 * pj_fec_insert_packet sorts input by block payload type: media goes to the target and is then
 * stored, parity is parsed and stored. window_place picks the slot, and the two kinds are linked
 * by index in both directions. pj_fec_recover walks the parity entries, rebuilds packets and
 * reports wider gaps through rbwe. Both entry points hold the receiver's lock, so the helpers take
 * none.
 */
#include "pjmedia-fec/fec.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"

#include <algorithm>
#include <cstring>

#define THIS_FILE "fec_receiver"

namespace {

using pjm::seq_distance;
using pjm::seq_newer;
using pjm::seq_not_newer;
using pjm::seq_not_older;

// A negative index means an empty window. With n = 8, first 6 and last 1 the sum gives -4, and
// adding 8 gives 4: slots 6, 7, 0 and 1.
int entries(const pj_fec_window& w, int n)
{
    if (w.first < 0 || w.last < 0)
        return 0;
    int c = w.last - w.first + 1;
    if (c <= 0)
        c += n;  // the ring is full when the last slot is just before the first
    return c > n ? c % n : c;
}

// In C++ the remainder takes the sign of the dividend, so stepping back from slot 0 needs the
// second addition: mod(-1, 8) is 7.
int mod(int a, int n) { return ((a % n) + n) % n; }

void malformed(pj_fec_receiver* r, const char* what, unsigned len)
{
    ++r->malformed;
    PJ_LOG(4, (THIS_FILE, "FEC receiver dropped %s (%u bytes)", what, len));
}

// ---- media and FEC entries ----

void unlink_media(pj_fec_receiver* r, int mi)
{
    // Breaks the link on both sides but leaves both states alone. A caller that wants the FEC
    // entry retired must do so first, while m.fec still names it.
    pj_fec_media_entry& m = r->media[mi];
    if (m.fec >= 0) {
        pj_fec_fec_entry& f = r->fec[m.fec];
        for (unsigned k = 0; k < f.count; ++k)
            if (f.prot[k].media == mi)
                f.prot[k].media = -1;
    }
    m.fec = -1;
}

// Keeps seq, which the window code sets right after. Without the unlink an FEC entry would go on
// pointing at a slot that may soon hold another packet.
void clear_media(pj_fec_receiver* r, int mi)
{
    unlink_media(r, mi);
    pj_fec_media_entry& m = r->media[mi];
    m.state = PJ_FEC_ELEMENT_EMPTY;
    m.len = 0;
}

// Packets linked here become FREE again, so a later FEC entry can still claim them; retire_fec
// takes them out of use instead.
void clear_fec(pj_fec_receiver* r, int fi)
{
    pj_fec_fec_entry& f = r->fec[fi];
    for (unsigned k = 0; k < f.count; ++k) {
        int mi = f.prot[k].media;
        if (mi >= 0 && r->media[mi].fec == fi) {
            r->media[mi].fec = -1;
            if (r->media[mi].state == PJ_FEC_ELEMENT_LINKED)
                r->media[mi].state = PJ_FEC_ELEMENT_FREE;
        }
        f.prot[k].media = -1;
    }
    f.state = 0;
    f.done = false;
    // count bounds the loop above, so it may be reset only after the links are undone.
    f.count = 0;
    f.len = 0;
}

// Used when the window moves past a packet. An FEC entry linked to it can no longer be solved, as
// the XOR needs this packet's bytes, so it is retired too, before unlink_media wipes m.fec.
void retire_media(pj_fec_receiver* r, int mi)
{
    pj_fec_media_entry& m = r->media[mi];
    if (m.state == PJ_FEC_ELEMENT_LINKED && m.fec >= 0)
        r->fec[m.fec].state = PJ_FEC_RETIRED;
    unlink_media(r, mi);
    if (m.state != PJ_FEC_ELEMENT_EMPTY)
        m.state = PJ_FEC_ELEMENT_RETIRED;
}

// Linked packets are retired with the entry, and search_recovered passes them over because it
// accepts only FREE ones.
void retire_fec(pj_fec_receiver* r, int fi)
{
    pj_fec_fec_entry& f = r->fec[fi];
    if (f.state == 0 || f.state == PJ_FEC_RETIRED)
        return;
    for (unsigned k = 0; k < f.count; ++k) {
        int mi = f.prot[k].media;
        if (mi >= 0 && r->media[mi].state == PJ_FEC_ELEMENT_LINKED) {
            r->media[mi].fec = -1;
            r->media[mi].state = PJ_FEC_ELEMENT_RETIRED;
            f.prot[k].media = -1;
        }
    }
    f.state = PJ_FEC_RETIRED;
}

// The window rule: the slot for number s, or -1 when the packet is dropped.
template <typename SeqAt, typename StateAt, typename Clear, typename Retire>
int window_place(pj_fec_window& w, int n, pj_uint16_t s, SeqAt seq_at, StateAt state_at, Clear clear, Retire retire)
{
    int count = entries(w, n);
    if (count == 0) {
        w.first = w.last = 0;
        w.last_fwd = 0;
        clear(0, s);
        return 0;
    }
    pj_uint16_t fnum = seq_at(w.first), lnum = seq_at(w.last);
    if (seq_not_older(s, fnum) && seq_not_newer(s, lnum)) {
        w.last_fwd = 0;
        // With fnum 100 in slot 6 of 8, number 103 belongs in slot 9 mod 8 = 1. A nonzero state
        // there means the number was already received or retired, and the packet is refused.
        int slot = mod(w.first + seq_distance(s, fnum), n);
        return state_at(slot) != 0 ? -1 : slot;
    }
    if (seq_not_newer(s, lnum)) {
        // An older number extends the window backwards into unused slots only; nothing newer is
        // given up for it. With n = 8 and count 6, a number 2 before the first fits and one 3
        // before it is dropped.
        int d = seq_distance(fnum, s);
        w.last_fwd = 0;
        if (d > n - count)
            return -1;
        for (int k = 1; k <= d; ++k)
            clear(mod(w.first - k, n), pj_uint16_t(fnum - k));
        w.first = mod(w.first - d, n);
        return w.first;
    }
    int d = seq_distance(s, lnum);
    if (d <= n) {
        // The oldest slots make room for what the unused ones cannot take. With n = 8, count 6 and
        // d = 5, 2 are unused, so r = 3 leave and 6 - 3 + 5 = 8 fill the ring. Retiring comes
        // first because the clear loop below reuses those slots.
        if (d > n - count) {
            int r = d - (n - count);
            for (int k = 0; k < r; ++k)
                retire(mod(w.first + k, n));
            w.first = mod(w.first + r, n);
        }
        // Every slot of the window stands for its number, holes included, so that the first and
        // last numbers can always be read from their slots.
        for (int k = 1; k <= d; ++k)
            clear(mod(w.last + k, n), pj_uint16_t(lnum + k));
        w.last = mod(w.last + d, n);
        w.last_fwd = d;
        return w.last;
    }
    // A jump beyond n must be confirmed by a longer one. With n = 8 and last number 100, packet
    // 200 is dropped and last_fwd becomes 100; if 201 follows, d = 101 restarts the window there.
    // A repeat of 200 does not, and a packet within reach in between lowers last_fwd again.
    if (w.last_fwd <= n || d <= w.last_fwd) {
        w.last_fwd = d;
        return -1;
    }
    for (int k = 0; k < n; ++k)
        clear(k, s);
    w.first = w.last = 0;
    w.last_fwd = d;
    return 0;
}

// clear_media leaves seq alone, so the lambda writes it. Otherwise a hole that became the first
// slot would show an old number, and window_place would measure distances from that.
int place_media(pj_fec_receiver* r, pj_uint16_t s)
{
    return window_place(
        r->mwin, int(PJ_FEC_MEDIA_WINDOW), s, [r](int i) { return r->media[i].seq; },
        [r](int i) { return r->media[i].state; }, [r](int i, pj_uint16_t seq) {
            clear_media(r, i);
            r->media[i].seq = seq;
        },
        [r](int i) { retire_media(r, i); });
}

int place_fec(pj_fec_receiver* r, pj_uint16_t s)
{
    return window_place(
        r->fwin, int(PJ_FEC_FEC_WINDOW), s, [r](int i) { return r->fec[i].seq; },
        [r](int i) { return r->fec[i].state; }, 
        [r](int i, pj_uint16_t seq) {
            clear_fec(r, i);
            r->fec[i].seq = seq;
        },
        [r](int i) { retire_fec(r, i); });
}

bool all_linked(const pj_fec_fec_entry& f)
{
    for (unsigned k = 0; k < f.count; ++k)
        if (f.prot[k].media < 0)
            return false;
    return true;
}

// Links the new FEC entry to the media packets it protects that are already here.
void search_recovered(pj_fec_receiver* r, int fi)
{
    pj_fec_fec_entry& f = r->fec[fi];
    if (entries(r->mwin, PJ_FEC_MEDIA_WINDOW) == 0 || f.count == 0)
        return;
    pj_uint16_t fnum = r->media[r->mwin.first].seq, lnum = r->media[r->mwin.last].seq;
    for (unsigned k = 0; k < f.count; ++k) {
        pj_uint16_t s = f.prot[k].seq;
        // A number outside the window has no slot of its own; the index computed for it would
        // belong to another number.
        if (!seq_not_newer(s, lnum) || !seq_not_older(s, fnum))
            continue;
        int mi = mod(r->mwin.first + seq_distance(s, fnum), PJ_FEC_MEDIA_WINDOW);
        pj_fec_media_entry& m = r->media[mi];
        // A media entry can name one FEC entry, so a packet LINKED to another is left there and
        // this entry goes on counting it as missing.
        if (m.state == PJ_FEC_ELEMENT_FREE && m.seq == s) {
            f.prot[k].media = mi;
            m.fec = fi;
            m.state = PJ_FEC_ELEMENT_LINKED;
        }
    }
    if (all_linked(f))
        f.state = PJ_FEC_COMPLETE;
}

// Links the new media entry to the first waiting FEC entry that lists it.
void search_fec(pj_fec_receiver* r, int mi)
{
    // Goes from the oldest FEC entry to the newest and stops at the first match, so the packet
    // gets one link even when several entries list it.
    int count = entries(r->fwin, PJ_FEC_FEC_WINDOW);
    pj_fec_media_entry& m = r->media[mi];
    for (int i = 0; i < count; ++i) {
        int fi = mod(r->fwin.first + i, PJ_FEC_FEC_WINDOW);
        pj_fec_fec_entry& f = r->fec[fi];
        if (f.state != PJ_FEC_WAITING)
            continue;
        for (unsigned k = 0; k < f.count; ++k) {
            if (f.prot[k].seq == m.seq && f.prot[k].media < 0) {
                f.prot[k].media = mi;
                m.fec = fi;
                m.state = PJ_FEC_ELEMENT_LINKED;
                if (all_linked(f))
                    f.state = PJ_FEC_COMPLETE;
                return;
            }
        }
    }
}

// All checks on the contents come before place_fec, so a bad packet cannot move the window or push
// out stored entries. payload[0] is the block header byte; the caller has checked that it exists,
// so dlen cannot wrap below zero.
int insert_fec(pj_fec_receiver* r, const pj_uint8_t* hdr, const pj_uint8_t* payload, unsigned payload_len)
{
    unsigned dlen = payload_len - 1;
    const pj_uint8_t* d = payload + 1;
    if (dlen < PJ_FEC_HDR || dlen > PJ_FEC_BUF) {
        malformed(r, "an FEC packet of impossible length", dlen);
        return 0;
    }
    unsigned prot_len = pjm::get_be16(d + 11);
    if (prot_len >= PJ_FEC_MAX_PROT_LEN) {
        ++r->dropped;
        return 0;
    }
    // The L bit selects the header length and the mask size: 2 bytes name up to 16 packets, 6
    // bytes up to 48.
    bool L = (d[0] & 0x40) != 0;
    unsigned hlen = L ? PJ_FEC_HDR_LONG : PJ_FEC_HDR;
    if (dlen < hlen + prot_len) {
        malformed(r, "a truncated FEC packet", dlen);
        return 0;
    }
    // Protected numbers from the mask.
    pj_fec_protected prot[PJ_FEC_MAX_PROTECTED];
    unsigned count = 0;
    pj_uint16_t base = pjm::get_be16(d + 2);
    unsigned step = d[10];
    for (unsigned b = 0; b < (L ? 6u : 2u); ++b) {
        for (unsigned j = 0; j < 8; ++j) {
            if (!(d[13 + b] & (0x80 >> j)))
                continue;
            if (count == PJ_FEC_MAX_PROTECTED) {
                ++r->dropped;
                PJ_LOG(4, (THIS_FILE, "FEC packet protecting more than %u packets dropped", PJ_FEC_MAX_PROTECTED));
                return 0;
            }
            // Bits count from the high end of each mask byte, and the cast wraps at 16 bits: base
            // 65534, step 1 and bit 3 of byte 0 give 65537, stored as 1.
            prot[count].seq = pj_uint16_t(base + 8 * b + step * j);
            prot[count].media = -1;
            ++count;
        }
    }
    pj_uint16_t seq = pjm::get_be16(hdr + 2);
    int fi = place_fec(r, seq);
    if (fi < 0) {
        ++r->dropped;
        return 0;
    }
    pj_fec_fec_entry& f = r->fec[fi];
    clear_fec(r, fi);
    f.seq = seq;
    f.len = dlen;
    std::memcpy(f.data, d, dlen);
    f.ssrc = pjm::get_be32(hdr + 8);
    f.step = step;
    f.count = count;
    std::copy(prot, prot + count, f.prot);
    f.done = false;
    // Must be set before the search, which may raise the state to COMPLETE; set afterwards it
    // would overwrite that.
    f.state = PJ_FEC_WAITING;
    search_recovered(r, fi);
    return 0;
}

int insert_media(pj_fec_receiver* r, const pj_uint8_t* hdr, unsigned hdr_len, const pj_uint8_t* payload,
                 unsigned payload_len)
{
    unsigned len = hdr_len + payload_len - 1;
    if (len > PJ_FEC_BUF) {
        malformed(r, "a media packet too long to keep", len);
        return 0;
    }
    // The scratch buffer is shared by all media inserts; the lock taken in pj_fec_insert_packet
    // keeps two packets from mixing in it.
    pj_uint8_t* p = r->scratch;
    std::memcpy(p, hdr, hdr_len);
    // The marker comes from the RTP header and the type from the block header: 0xe4 and 0x60 give
    // 0xe0. The packet is stored in this unwrapped form, which rebuild then XORs.
    p[1] = pj_uint8_t((hdr[1] & 0x80) | (payload[0] & 0x7f));
    std::memcpy(p + hdr_len, payload + 1, payload_len - 1);
    pj_uint16_t seq = pjm::get_be16(hdr + 2);
    pj_uint32_t ssrc = pjm::get_be32(hdr + 8);
    if (r->rbwe)
        pjmedia_rbwe_on_received(seq, ssrc, r->rbwe);
    // Delivery comes before the window rule, so a packet that place_media refuses still reaches
    // the target; it is just not kept for rebuilding.
    int discarded = r->target ? r->target->deliver(p, len) : 0;
    if (discarded)
        PJ_LOG(3, ("ulvo-arq", "[ulvo-arq] [recv-discard] RTP.ssrc[%u], Payload[%u], seq[%u], discard[%d] #####", ssrc,
                   unsigned(payload[0] & 0x7f), unsigned(seq), discarded));
    int mi = place_media(r, seq);
    if (mi < 0) {
        ++r->dropped;
        return 0;
    }
    pj_fec_media_entry& m = r->media[mi];
    clear_media(r, mi);
    m.seq = seq;
    m.len = len;
    std::memcpy(m.pkt, p, len);
    m.state = PJ_FEC_ELEMENT_FREE;
    if (entries(r->fwin, PJ_FEC_FEC_WINDOW) > 0)
        search_fec(r, mi);
    return 0;
}

// XORs the parity with the linked packets, which leaves the missing one. Only the sequence number
// and the SSRC come from elsewhere: m from the mask, f.ssrc from the FEC packet's RTP header. It
// works only when exactly one packet is missing, which the caller has counted.
void rebuild(pj_fec_receiver* r, pj_fec_fec_entry& f, pj_uint16_t m)
{
    pj_uint8_t buf[PJ_FEC_BUF] = {};
    const pj_uint8_t* d = f.data;
    bool L = (d[0] & 0x40) != 0;
    unsigned hlen = L ? PJ_FEC_HDR_LONG : PJ_FEC_HDR;
    unsigned prot_len = pjm::get_be16(d + 11);
    pj_uint8_t b0 = d[0], b1 = d[1];
    pj_uint32_t ts = pjm::get_be32(d + 4);
    pj_uint16_t lenf = pjm::get_be16(d + 8);
    std::memcpy(buf + 12, d + hlen, prot_len);
    for (unsigned k = 0; k < f.count; ++k) {
        int mi = f.prot[k].media;
        if (mi < 0)
            continue;
        const pj_fec_media_entry& e = r->media[mi];
        b0 ^= e.pkt[0];
        b1 ^= e.pkt[1];
        ts ^= pjm::get_be32(e.pkt + 4);
        // Lengths are XORed without the 12 fixed header bytes. For two packets of 100 and 60 such
        // bytes the parity field is 88; 88 ^ 60 gives back 100, and len becomes 112.
        lenf = pj_uint16_t(lenf ^ (e.len - 12));
        for (unsigned i = 12; i < e.len; ++i)
            buf[i] ^= e.pkt[i];
    }
    unsigned len = unsigned(lenf) + 12;
    // Retired before the length check, so an entry with a bad result is not tried again.
    f.done = true;
    f.state = PJ_FEC_RETIRED;
    // lenf is an XOR result and can be any 16-bit value. Past prot_len there is no parity, so
    // bytes there could not be restored.
    if (len > PJ_FEC_BUF || len > 12 + prot_len) {
        malformed(r, "a rebuilt packet longer than its parity", len);
        return;
    }
    // The top two bits are the RTP version, but the FEC header keeps its L bit there, so version 2
    // is written over the XOR result.
    buf[0] = pj_uint8_t((b0 & 0x3f) | 0x80);
    buf[1] = b1;
    pjm::put_be16(buf + 2, m);
    pjm::put_be32(buf + 4, ts);
    pjm::put_be32(buf + 8, f.ssrc);
    if (r->rbwe)
        pjmedia_rbwe_on_received(m, 0, r->rbwe);
    int discarded = r->target ? r->target->deliver(buf, len) : 0;
    ++r->rebuilt;
    PJ_LOG(3, ("ulvo-fec", "[ulvo-recv-fec-recover] RTP.ssrc[%u], Payload[%u], seq[%u], discard[%d] ~~~~~", f.ssrc,
               unsigned(b1 & 0x7f), unsigned(m), discarded));
}

// One parity packet can solve for one loss, so the number of unlinked packets decides what happens
// to each entry that is still live.
void recover_packets(pj_fec_receiver* r)
{
    pj_uint16_t nack[ARQ_MAX_LIST];
    unsigned nack_count = 0;
    int fcount = entries(r->fwin, PJ_FEC_FEC_WINDOW);
    int mcount = entries(r->mwin, PJ_FEC_MEDIA_WINDOW);
    for (int i = 0; i < fcount; ++i) {
        pj_fec_fec_entry& f = r->fec[mod(r->fwin.first + i, PJ_FEC_FEC_WINDOW)];
        if (f.done || f.state == PJ_FEC_RETIRED || f.state == 0)
            continue;
        unsigned missing = 0;
        pj_uint16_t last_missing = 0;
        for (unsigned k = 0; k < f.count; ++k) {
            if (f.prot[k].media < 0) {
                ++missing;
                last_missing = f.prot[k].seq;
            }
        }
        // There is nothing to rebuild; this also ends an entry whose mask was empty.
        if (missing == 0) {
            f.state = PJ_FEC_RETIRED;
            f.done = true;
            continue;
        }
        if (mcount == 0)
            continue;
        pj_uint16_t first_num = r->media[r->mwin.first].seq, last_num = r->media[r->mwin.last].seq;
        if (missing >= 2) {
            for (unsigned k = 0; k < f.count && nack_count < ARQ_MAX_LIST; ++k) {
                if (f.prot[k].media >= 0)
                    continue;
                // Reports numbers 2 to 17 behind the newest media: with last_num 500, 483 to 498.
                // The entry stays live, so a late packet can still bring it down to one missing.
                int behind = seq_distance(last_num, f.prot[k].seq);
                if (behind >= 2 && behind <= 17)
                    nack[nack_count++] = f.prot[k].seq;
            }
            continue;
        }
        if (last_missing >= first_num && last_missing <= last_num)
            rebuild(r, f, last_missing);
    }
    if (nack_count && r->rbwe)
        pjmedia_rbwe_on_fec_missing(nack, nack_count, r->rbwe);
}

} // namespace

// Returns 1 only when the jitter buffer discards the packet. One that cannot be decoded gives 0
// and shows in the unreadable counter.
int pj_fec_jbuf_target::deliver(const pj_uint8_t* pkt, unsigned len)
{
    pjmedia_rtp_hdr hdr;
    const pj_uint8_t* payload = nullptr;
    unsigned plen = 0;
    pjmedia_rtp_ext_info ext;
    if (pjmedia_rtp_decode_rtp(&rtp_, pkt, len, &hdr, nullptr, &payload, &plen, &ext) != PJ_SUCCESS) {
        ++unreadable;
        return 0;
    }
    pjmedia_jb_rtp_pkg pkg;
    pkg.seq = hdr.seq;
    pkg.ts = hdr.ts;
    pkg.marker = hdr.m != 0;
    pkg.payload = payload;
    pkg.payload_len = plen;
    pkg.bit_info = ext.frame_class << 1;
    pkg.angle = pj_uint8_t(ext.angle);
    pkg.width = ext.width;
    pkg.height = ext.height;
    pkg.side_data = ext.side;
    pkg.side_len = ext.side ? ext.side_len : 0;
    pj_bool_t discarded = PJ_FALSE;
    pjmedia_jbuf_put_rtp_pkg(jb_, pkg, &discarded);
    return discarded ? 1 : 0;
}

// target and rbwe may be null; the code checks before using either.
pj_status_t pj_fec_receiver_create(pj_fec_receiver** out, pj_fec_delivery_target* target, pjmedia_rbwe* rbwe)
{
    if (!out)
        return -1;
    auto* r = new pj_fec_receiver;
    r->target = target;
    r->rbwe = rbwe;
    *out = r;
    return PJ_SUCCESS;
}

// Takes no lock, so no other call on this receiver may still be running. The caller's pointer
// becomes null, and a second call returns -1.
pj_status_t pj_fec_receiver_destroy(pj_fec_receiver** r)
{
    if (!r || !*r)
        return -1;
    delete *r;
    *r = nullptr;
    return PJ_SUCCESS;
}

int pj_fec_receiver_set_ssrc(pj_fec_receiver* r, pj_uint32_t ssrc, pj_uint32_t peer_ssrc)
{
    if (!r)
        return -1;
    std::lock_guard<std::mutex> g(r->lock);
    r->last_ssrc = ssrc;
    r->peer_ssrc = peer_ssrc;
    return 0;
}

int pj_fec_insert_packet(pj_fec_receiver* r, const pj_uint8_t* pkt, unsigned pkt_len, const pj_uint8_t* hdr,
                         unsigned hdr_len, const pj_uint8_t* payload, unsigned payload_len)
{
    if (!r)
        return -1;
    std::lock_guard<std::mutex> g(r->lock);
    // The insert functions rely on these checks: they read fixed RTP header fields by offset and
    // take one byte off payload_len. A bad packet still returns 0; only a null receiver gives -1.
    if (!pkt || !hdr || !payload || hdr_len < 12 || payload_len < 1 || hdr_len + payload_len > pkt_len) {
        malformed(r, "a RED packet without its block header", pkt_len);
        return 0;
    }
    if ((payload[0] & 0x7f) == 127)
        return insert_fec(r, hdr, payload, payload_len);
    return insert_media(r, hdr, hdr_len, payload, payload_len);
}

// The target given here replaces the earlier one, even when null, and later inserts deliver to it
// too. It is called with the lock held and must not call back into this receiver, since std::mutex
// cannot be locked twice by one thread.
int pj_fec_recover(pj_fec_receiver* r, pj_fec_delivery_target* target)
{
    if (!r)
        return -1;
    std::lock_guard<std::mutex> g(r->lock);
    r->target = target;
    recover_packets(r);
    return 0;
}
