/*
 * Sends each media packet at once inside RED and keeps a plain copy in a group, from which an XOR
 * parity packet is built and sent when the group fills, a flush is asked for or the setting
 * changes. One mode uses a single group; the other deals consecutive packets across several. A new
 * protection level is only staged in next, and the following produce call closes the old groups
 * before adopting it. The producer's lock guards the groups, the settings and the parity sequence
 * number.
 */
#include "pjmedia-fec/fec.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"

#include <algorithm>
#include <cstring>

#define THIS_FILE "fec_producer"

namespace {

struct loss_row {
    double threshold;
    int mode;
    pj_uint8_t group_count;
    pj_uint16_t group_size;
};

// Thresholds must ascend, because the lookup stops at the first one that is not below the loss.
const loss_row kLossTable[9] = {
    {0, 0, 1, 7}, {2, 0, 1, 7}, {6, 0, 1, 7}, {10, 0, 1, 7}, {16, 0, 1, 7},
    {25, 0, 1, 7}, {32, 0, 1, 7}, {64, 0, 1, 7}, {128, 0, 1, 7},
};

// Mode 1 yields one parity packet per 4 media packets, and mode 2 yields 4 parity packets per 16.
// Any other mode turns protection off.
pj_fec_setting initial_setting(int mode)
{
    pj_fec_setting s;
    s.mode = mode;
    switch (mode) {
    case 1: s.group_count = 1, s.group_size = 4; break;
    case 2: s.group_count = 4, s.group_size = 4; break;
    default: s.mode = 0, s.group_count = 1, s.group_size = 0; break;
    }
    return s;
}

bool setting_differs(const pj_fec_setting& a, const pj_fec_setting& b)
{
    return a.mode != b.mode || a.group_count != b.group_count || a.group_size != b.group_size;
}

void clear_groups(pj_fec_producer* p)
{
    p->single.clear();
    for (auto& g : p->groups)
        g.clear();
    p->group_idx = 0;
}

// Assembles and sends every built FEC packet, then empties the groups.
int send_output(pj_fec_producer* p, const pj_fec_media_pkt* first)
{
    int result = 0;
    for (const pj_fec_output& o : p->output) {
        if (!first)
            break;
        pj_uint8_t pkt[PJ_FEC_BUF + 64];
        unsigned hl = first->hdr_len;
        if (hl + 1 + o.len > sizeof(pkt))
            continue;
        std::memcpy(pkt, first->data.data(), hl);
        pkt[1] = pj_uint8_t(p->red_pt & 0x7f);  // marker 0
        // Parity has its own sequence counter and the media SSRC plus one, so it forms a separate
        // RTP stream and leaves no gaps in the media numbering. The timestamp stays that of the
        // first packet in the batch.
        pjm::put_be16(pkt + 2, p->fec_seq++);
        pjm::put_be32(pkt + 8, pjm::get_be32(first->data.data() + 8) + 1);
        pkt[hl] = pj_uint8_t(p->fec_pt & 0x7f);
        std::memcpy(pkt + hl + 1, o.data.data(), o.len);
        result = p->target ? p->target->send(pkt, hl + 1 + o.len) : 0;
        ++p->fec_sent;
    }
    p->output.clear();
    // Has to follow the loop, because first points into one of these groups.
    clear_groups(p);
    return result;
}

const pj_fec_media_pkt* batch_first(const pj_fec_producer* p, bool interleaved)
{
    const std::vector<pj_fec_media_pkt>& g = interleaved ? p->groups[0] : p->single;
    return g.empty() ? nullptr : &g.front();
}

int build_and_send(pj_fec_producer* p, bool interleaved)
{
    if (interleaved) {
        // Groups fill in turn from group 0, so empty ones are at the end. A flush with 3 packets
        // in 4 groups sends three parity packets and stops at group 3.
        for (unsigned i = 0; i < p->cur.group_count && i < PJ_FEC_MAX_GROUPS; ++i)
            if (pjmedia_fec_generate_fec_packet(p->groups[i], p->output, p->cur.group_count, i) != 0)
                break;
    } else if (p->output.empty()) {
        pjmedia_fec_generate_fec_packet(p->single, p->output, p->cur.group_count, 0);
    }
    return send_output(p, batch_first(p, interleaved));
}

} // namespace

int pjmedia_fec_generate_packet_masks(int numMediaPackets, int numFecPackets, int numImpPackets, bool unequal,
                                      pj_uint8_t* mask)
{
    if (numMediaPackets < 1 || numMediaPackets > int(PJ_FEC_MAX_MEDIA) || numFecPackets < 1 ||
        numFecPackets > numMediaPackets || numImpPackets < 0 || numImpPackets > numMediaPackets || !mask)
        return -1;
    if (unequal && numImpPackets > 0)
        return 0;
    int bytes = numMediaPackets <= 16 ? 2 : 6;
    // Equal protection: parity packet f covers the media packets f, f + F, f + 2F, ... (a single
    // parity packet covers all of them).
    for (int f = 0; f < numFecPackets; ++f) {
        pj_uint8_t* m = mask + f * bytes;
        std::memset(m, 0, size_t(bytes));
        // Bits run from the most significant down. For 5 media and 2 parity packets, the first
        // mask covers 0, 2 and 4 (0xA8) and the second covers 1 and 3 (0x50).
        for (int k = f; k < numMediaPackets; k += numFecPackets)
            m[k / 8] = pj_uint8_t(m[k / 8] | (0x80 >> (k % 8)));
    }
    return 0;
}

// XORs the header bits, timestamps, lengths and bodies of the group, so that a receiver holding
// all packets but one can XOR those out again and be left with the missing one.
int pjmedia_fec_generate_fec_packet(const std::vector<pj_fec_media_pkt>& group, std::vector<pj_fec_output>& output,
                                    unsigned group_count, unsigned slot)
{
    unsigned k = unsigned(group.size());
    if (k == 0 || k > PJ_FEC_MAX_MEDIA)
        return -1;
    // One packet without a full 12-byte RTP header, or longer than 1953 bytes, rejects the whole
    // group.
    for (const auto& m : group)
        if (m.len < 12 || m.len + 19 + 28 > PJ_FEC_BUF)
            return -1;
    bool L = k > 16;
    unsigned hdr = L ? PJ_FEC_HDR_LONG : PJ_FEC_HDR;
    pj_uint8_t mask[6] = {};
    // With a single parity packet the mask has all k bits set.
    pjmedia_fec_generate_packet_masks(int(k), 1, 0, false, mask);

    pj_fec_output o;
    // Zero filling matters: bytes past the end of a shorter packet then act as zero padding in the
    // XOR.
    o.data.assign(PJ_FEC_BUF, 0);
    o.slot = slot;
    pj_uint8_t* d = o.data.data();
    unsigned fec_len = 0;
    bool first = true;
    for (unsigned i = 0; i < k; ++i) {
        if (!(mask[i / 8] & (0x80 >> (i % 8))))
            continue;
        const pj_uint8_t* p = group[i].data.data();
        unsigned plen = group[i].len;
        // Lengths are XORed as well, so a lost packet's size can be recovered. Packets of 112 and
        // 62 bytes store 100 ^ 50 = 86, and 86 ^ 50 gives back 100.
        pj_uint16_t lenf = pj_uint16_t(plen - 12);
        if (first) {
            d[0] = p[0];
            d[1] = p[1];
            std::memcpy(d + 4, p + 4, 4);
            pjm::put_be16(d + 8, lenf);
            std::memcpy(d + hdr, p + 12, plen - 12);
            first = false;
        } else {
            d[0] ^= p[0];
            d[1] ^= p[1];
            for (int b = 0; b < 4; ++b)
                d[4 + b] ^= p[4 + b];
            pjm::put_be16(d + 8, pj_uint16_t(pjm::get_be16(d + 8) ^ lenf));
            for (unsigned b = 12; b < plen; ++b)
                d[hdr + b - 12] ^= p[b];
        }
        fec_len = std::max(fec_len, plen - 12 + hdr);
    }
    // The top two bits held the XORed RTP version; they are reused here, with 0x40 marking the
    // 6-byte mask and its longer header.
    d[0] = pj_uint8_t((d[0] & 0x3f) | (L ? 0x40 : 0));
    pjm::put_be16(d + 2, pjm::get_be16(group[0].data.data() + 2));
    // This is the distance between protected sequence numbers: with 4 groups fed consecutive
    // packets, neighbours in a group are 4 apart.
    d[10] = pj_uint8_t(group_count);
    pjm::put_be16(d + 11, pj_uint16_t(fec_len - hdr));
    std::memcpy(d + 13, mask, L ? 6 : 2);
    o.len = fec_len;
    output.push_back(std::move(o));
    return 0;
}

pj_status_t pj_fec_producer_create(pj_fec_producer** out, pj_fec_send_target* target, pjmedia_rbwe* rbwe,
                                   int red_pt, int fec_pt, int mode)
{
    if (!out)
        return -1;
    auto* p = new pj_fec_producer;
    p->target = target;
    p->rbwe = rbwe;
    p->red_pt = red_pt;
    p->fec_pt = fec_pt;
    // Equal settings at the start keep the first produce call from seeing a change.
    p->cur = p->next = initial_setting(mode);
    *out = p;
    return PJ_SUCCESS;
}

pj_status_t pj_fec_producer_destroy(pj_fec_producer** producer)
{
    if (!producer || !*producer)
        return -1;
    {
        std::lock_guard<std::mutex> g((*producer)->lock);
        clear_groups(*producer);
        (*producer)->output.clear();
    }
    // The guard's scope has ended by now, since destroying a locked mutex is undefined behaviour.
    // No other thread may still be using the producer.
    delete *producer;
    *producer = nullptr;
    return PJ_SUCCESS;
}

void pj_fec_producer_set_media(pj_fec_producer* p, int pt, pj_uint32_t ssrc)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> g(p->lock);
    p->media_pt = pt;
    p->media_ssrc = ssrc;
}

int pj_fec_producer_produce(pj_fec_producer* p, const pj_uint8_t* pkt, unsigned payload_len, unsigned hdr_len,
                            int, bool flush)
{
    if (!p || !pkt || hdr_len < 12 || hdr_len + payload_len > PJ_FEC_BUF)
        return -1;
    // Held across the sends too, so the target must not call back into this producer from send.
    std::lock_guard<std::mutex> g(p->lock);
    bool interleaved = p->cur.mode == 2;
    bool change = setting_differs(p->cur, p->next);

    // The groups of the current setting get their parity now when the caller asks or the setting
    // changes, so that no group mixes two settings.
    if (interleaved) {
        bool any = false;
        for (const auto& grp : p->groups)
            any = any || !grp.empty();
        if (any && (flush || change))
            build_and_send(p, true);
    } else if ((flush && !p->single.empty()) || change) {
        build_and_send(p, false);
    }
    // From here on the new setting applies.
    if (change) {
        p->cur = p->next;
        interleaved = p->cur.mode == 2;
    }
    // The packet goes out at once inside RED (its payload type moved into the one-byte RED header),
    // and the history of sent packets keeps it for retransmission on a NACK.
    unsigned len = hdr_len + payload_len;
    pj_uint8_t red[PJ_FEC_BUF + 1];
    std::memcpy(red, pkt, hdr_len);
    // The marker bit stays in the outer header; the original payload type goes into the extra byte
    // after it, from which a receiver can restore it.
    red[1] = pj_uint8_t((pkt[1] & 0x80) | (p->red_pt & 0x7f));
    red[hdr_len] = pj_uint8_t(pkt[1] & 0x7f);
    std::memcpy(red + hdr_len + 1, pkt + hdr_len, payload_len);
    if (p->rbwe)
        pjmedia_rbwe_put_sent(red, len + 1, p->rbwe);
    int result = p->target ? p->target->send(red, len + 1) : 0;

    // The plain packet joins a group for parity (none without protection; interleaved settings spread
    // consecutive packets over the groups).
    if (p->cur.mode == 0) {
        clear_groups(p);
        return 0;
    }
    pj_fec_media_pkt m;
    m.data.assign(pkt, pkt + len);
    m.len = len;
    m.hdr_len = hdr_len;
    bool full = false;
    if (interleaved) {
        // With 4 groups, group 0 gets packets 0, 4, 8 and 12, so a burst of 4 lost packets costs
        // each group only one, which its parity can rebuild. Packet 15 fills the last group and
        // triggers all four parity packets.
        unsigned gi = p->group_idx % p->cur.group_count;
        if (p->groups[gi].size() < 2u * p->cur.group_size)
            p->groups[gi].push_back(std::move(m));
        p->group_idx = (gi + 1) % p->cur.group_count;
        full = p->groups[p->cur.group_count - 1].size() >= p->cur.group_size;
    } else {
        if (p->single.size() < PJ_FEC_MAX_MEDIA)
            p->single.push_back(std::move(m));
        full = p->single.size() >= p->cur.group_size;
    }
    // A full group (the last of the interleaved ones) sends its parity.
    if (full)
        result = build_and_send(p, interleaved);
    return result;
}

// Picks the first row at or above the loss, so 12 uses the row for 16. A loss over 128 matches no
// row and leaves next unchanged.
void pj_fec_producer_set_level_by_loss(pj_fec_producer* p, double loss)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> g(p->lock);
    for (const loss_row& r : kLossTable) {
        if (r.threshold >= loss) {
            p->next.mode = r.mode;
            p->next.group_count = r.group_count;
            p->next.group_size = r.group_size;
            return;
        }
    }
}
