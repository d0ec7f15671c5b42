/*
 * Reorders video RTP packets in a ring of fixed-size slots and estimates how deep the buffer
 * should be. A put updates the arrival statistics and the prefetch, stores the packet at its
 * distance from the head's sequence number, then lets the discard algorithm trim the excess. A
 * reader peeks by offset and afterwards removes from the head, which closes a burst measurement
 * that the next discards use. Sequence numbers are kept unwrapped as ints, so the head's number
 * may be negative after a wrap. No lock is taken on a buffer, so callers must serialise their
 * calls on it.
 */
#include "pjmedia/jbuf.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/vid_enc_param.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#define THIS_FILE "jbuf"

namespace {

constexpr int kNoOrigin = -9999;
constexpr int kMaxPrefetchCap = 45;
constexpr int kFarJump = 3000;
constexpr int kOpPut = 1, kOpGet = 2;

// These counters are shared by all buffers of the process, hence atomic; the per-buffer figures
// live in pjmedia_jbuf.
std::atomic<unsigned> g_put_count{0};
std::atomic<unsigned> g_peek_count{0}, g_peek_found{0}, g_peek_missing{0}, g_peek_empty{0};
std::atomic<pj_uint32_t> g_highest_ts{0}, g_head_ts{0};

bool origin_valid(const pjmedia_jbuf* jb) { return jb->origin != kNoOrigin; }

void clear_slot(pjmedia_jb_slot_desc& d)
{
    d.state = PJMEDIA_JB_SLOT_EMPTY;
    d.len = 0;
    d.bit_info = 0;
    d.ts = 0;
    d.angle = 0;
    d.marker = 0;
    d.seq = 0;
    d.arrival_ms = 0;
    d.width = d.height = 0;
    d.desc_word = 0;
    d.side.clear();
}

// Empties the ring but keeps the prefetch, burst and arrival figures. The payload bytes stay as
// they are, because only a slot's state says whether its content counts.
void framelist_reset(pjmedia_jbuf* jb)
{
    jb->head = 100 % jb->max_count;
    jb->size = 0;
    jb->discarded_num = 0;
    jb->origin = kNoOrigin;
    jb->stored_since_reset = 0;
    jb->marker_count = 0;
    jb->order_locked = false;
    jb->has_highest_ts = false;
    jb->highest_ts = 0;
    for (auto& s : jb->slots)
        clear_slot(s);
}

// Holes count here, since a missing packet still takes a place in the order; only slots marked
// discarded are left out.
unsigned framelist_eff_size(const pjmedia_jbuf* jb) { return jb->size - jb->discarded_num; }

// Removes up to count slots from the head.
unsigned framelist_remove_head(pjmedia_jbuf* jb, unsigned count)
{
    count = std::min(count, jb->size);
    for (unsigned i = 0; i < count; ++i) {
        pjmedia_jb_slot_desc& d = jb->slots[(jb->head + i) % jb->max_count];
        if (d.state == PJMEDIA_JB_SLOT_DISCARDED && jb->discarded_num > 0)
            --jb->discarded_num;
        clear_slot(d);
    }
    // The origin is the sequence number of the head slot, so it must advance by the same count as
    // the head. It stays valid when the list runs empty and then names the next expected number.
    if (jb->origin != kNoOrigin)
        jb->origin += int(count);
    jb->head = (jb->head + count) % jb->max_count;
    jb->size -= count;
    return count;
}

// Stores one packet at index, its sequence number, or refuses it without touching a stored packet.
// PJ_ETOOSMALL means too late, PJ_EEXISTS a duplicate, PJ_ETOOBIG a payload larger than a slot,
// and PJ_ETOOMANY that the caller must first free slots at the head.
pj_status_t framelist_put_at(pjmedia_jbuf* jb, int index, const pjmedia_jb_rtp_pkg& pkg)
{
    if (pkg.payload_len > jb->frame_size)
        return PJ_ETOOBIG;
    // With the origin at or below zero the list spans a wrap, so a large number lies before it:
    // with origin -6, number 65533 becomes -3 and lands 3 slots after the head.
    if (origin_valid(jb) && jb->origin <= 0 && index > kFarJump)
        index -= 65536;

    if (origin_valid(jb) && index < jb->origin) {
        int before = jb->origin - index;
        if (before > 32768) {
            // The sender's numbers wrapped: this packet follows the newest ones.
            PJ_LOG(5, (THIS_FILE, "framelist put at reset origin, index %d, origin %d", index, jb->origin));
            // Moving the origin down a full cycle keeps distances small: origin 65530 with index 2
            // becomes origin -6, and the packet lands at distance 8.
            jb->origin -= 65536;
        } else if (jb->order_locked || before > 99 || jb->size + unsigned(before) > jb->max_count) {
            // An older packet may only extend the list backwards until the first removal by the
            // reader, by at most 99 numbers and only into free slots.
            PJ_LOG(5, (THIS_FILE, "jb_framelist_put_at: too late drop packet 1:%u  %u", unsigned(index),
                       unsigned(jb->origin)));
            return PJ_ETOOSMALL;
        } else {
            unsigned old_head = jb->head;
            // The head steps back over free slots, adding max_count first so the unsigned
            // subtraction cannot go below zero. Numbers between the new head and the old one
            // become holes.
            jb->head = (jb->head + jb->max_count - unsigned(before) % jb->max_count) % jb->max_count;
            jb->size += unsigned(before);
            PJ_LOG(5, (THIS_FILE, "first disorder  head:%d  orgin:%d  seq:%u; reset head:%d  orgin:%u",
                       int(old_head), jb->origin, unsigned(pkg.seq), int(jb->head), unsigned(index)));
            jb->origin = index;
        }
    }

    // An empty list starts at this packet, so numbers skipped since the last removal leave no
    // holes.
    if (jb->size == 0) {
        jb->origin = index;
        jb->head = jb->head % jb->max_count;
    }

    int distance = index - jb->origin;
    if (distance >= int(jb->max_count)) {
        if (distance <= kFarJump) {
            PJ_LOG(5, (THIS_FILE, "framelist put at jump, drop frame 2 , index %d, origin %d", index, jb->origin));
            return PJ_ETOOMANY;
        }
        // With origin 5 and index 65530 the distance is 65525, only 11 short of a full cycle, so
        // the packet is 11 numbers old rather than far ahead.
        if (65536 - distance < kFarJump) {
            // A straggler from before the wrap, not a jump: too late.
            PJ_LOG(5, (THIS_FILE, "jb_framelist_put_at: too late drop packet 1:%u  %u", unsigned(index),
                       unsigned(jb->origin)));
            return PJ_ETOOSMALL;
        }
        PJ_LOG(4, (THIS_FILE, "framelist put at jump too far, reset framelist, index %d, origin %d", index,
                   jb->origin));
        // The reset also clears order_locked, so packets slightly older than this one may again be
        // placed before it.
        framelist_reset(jb);
        jb->origin = index;
        distance = 0;
    }

    unsigned pos = (jb->head + unsigned(distance)) % jb->max_count;
    pjmedia_jb_slot_desc& d = jb->slots[pos];
    // A discarded slot is refused as well, so a repeated copy cannot bring back a packet already
    // chosen for dropping.
    if (d.state != PJMEDIA_JB_SLOT_EMPTY) {
        PJ_LOG(5, (THIS_FILE, "packet has already been in the frame list"));
        return PJ_EEXISTS;
    }
    d.state = PJMEDIA_JB_SLOT_NORMAL;
    d.len = pkg.payload_len;
    d.bit_info = pkg.bit_info;
    d.ts = pkg.ts;
    d.angle = pkg.angle;
    d.marker = pkg.marker ? 1 : 0;
    d.seq = pkg.seq;
    d.arrival_ms = jb->clock.now_ms();
    d.width = pkg.width;
    d.height = pkg.height;
    d.desc_word = pkg.desc_word;
    if (pkg.side_data && pkg.side_len)
        d.side.assign(pkg.side_data, pkg.side_data + pkg.side_len);
    if (pkg.marker)
        ++jb->marker_count;
    // The signed difference keeps the comparison right when the 32-bit timestamp wraps: 5 minus
    // 4294967290 is 11, so 5 is newer.
    if (!jb->has_highest_ts || pj_int32_t(pkg.ts - jb->highest_ts) > 0) {
        jb->highest_ts = pkg.ts;
        jb->has_highest_ts = true;
        g_highest_ts = pkg.ts;
    }
    g_head_ts = jb->slots[jb->head].ts;
    // The size reaches up to the newest packet. With origin 100 and size 3, storing 106 gives size
    // 7 and leaves 103 to 105 as holes that later packets can fill.
    if (unsigned(distance) + 1 > jb->size)
        jb->size = unsigned(distance) + 1;
    if (pkg.payload_len)
        std::memcpy(&jb->content[size_t(pos) * jb->frame_size], pkg.payload, pkg.payload_len);
    ++jb->stored_since_reset;
    return PJ_SUCCESS;
}

// Tracks the time between puts in integer fixed point: the smoothed interval is held times 8 and
// its deviation times 4. The first three puts seed the values, as the first has no interval and
// the second no deviation.
void update_arrival_stats(pjmedia_jbuf* jb, pj_int64_t now)
{
    long interval = long(now - jb->last_put_ms);
    if (jb->puts == 0) {
        jb->gap_window_start_ms = now;
        jb->max_interval = 0;
        jb->smoothed_x8 = 0;
    } else if (jb->puts == 1) {
        jb->max_interval = interval;
        jb->smoothed_x8 = interval * 8;
    } else if (jb->puts == 2) {
        jb->deviation_x4 = std::labs(interval - jb->smoothed_x8 / 8) * 4;
        jb->smoothed_x8 += interval - jb->smoothed_x8 / 8;
        jb->max_interval = std::max(jb->max_interval, interval);
    } else {
        // Gains are 1/8 for the interval and 1/4 for the deviation. With 160 stored (20 ms) and a
        // new interval of 28 ms, diff is 8 and 168 is stored (21 ms); a deviation stored as 16
        // becomes 16 + 8 - 4 = 20 (5 ms).
        long diff = interval - jb->smoothed_x8 / 8;
        jb->smoothed_x8 += diff;
        jb->deviation_x4 += std::labs(diff) - jb->deviation_x4 / 4;
        jb->max_deviation = std::max(jb->max_deviation, jb->deviation_x4 / 4);
        // The finished window's maximum is kept so that pjmedia_jbuf_max_gap does not forget a
        // long gap the moment a new window opens.
        if (now - jb->gap_window_start_ms >= 10000) {
            jb->prev_max_interval = jb->max_interval;
            jb->max_interval = interval;
            jb->gap_window_start_ms = now;
        } else {
            jb->max_interval = std::max(jb->max_interval, interval);
        }
    }
    jb->last_put_ms = now;
    ++jb->puts;
    ++g_put_count;
}

long isqrt(double v) { return v <= 0 ? 0 : long(std::sqrt(v)); }

} // namespace

// Spreads the overflow over a time that grows with the burst level. At 20 ms per frame, level 50
// and overflow 10, the spread is 5959 ms, or 297 frames, which gives one discard every 29 packets.
// The result is never below min_shrink_gap, and the early return avoids dividing by zero.
int pjmedia_jbuf_discard_distance(int frame_ptime, int min_shrink_gap, int burst_level, int overflow)
{
    if (frame_ptime <= 0 || overflow <= 0)
        return min_shrink_gap;
    int spread_ms = burst_level <= 1 ? 2000 : burst_level >= 100 ? 10000 : 2000 + (burst_level - 1) * 8000 / 99;
    return std::max(spread_ms / frame_ptime / overflow, min_shrink_gap);
}

// Keeps mean and variance without storing samples (Welford's method), so the second factor for m2
// must use the updated mean. Values 2 and 4 give mean 3 and m2 2, hence a deviation of 1.
void pjmedia_jbuf_stat_item::update(long v)
{
    if (n == 0) {
        min = max = v;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    ++n;
    double d = double(v) - mean;
    mean += d / double(n);
    m2 += d * (double(v) - mean);
}

int pjmedia_jbuf_stat_item::dev() const { return n ? int(isqrt(m2 / double(n))) : 0; }

// Creates a buffer that the caller owns and ends with pjmedia_jbuf_destroy. The zero checks matter
// because max_count is used as a modulus and ptime as a divisor.
pj_status_t pjmedia_jbuf_create(pjm::engine_clock& clock, const char* name, unsigned frame_size,
                                unsigned ptime, unsigned max_count, pjmedia_jbuf** p_jb)
{
    if (!p_jb || frame_size == 0 || ptime == 0 || max_count == 0)
        return PJ_EINVAL;
    auto* jb = new pjmedia_jbuf(clock);
    jb->name = name ? name : "";
    jb->frame_size = frame_size;
    jb->frame_ptime = ptime;
    jb->max_count = max_count;
    jb->content.assign(size_t(frame_size) * max_count, 0);
    jb->slots.resize(max_count);
    jb->init_prefetch = 6;
    jb->prefetch = 6;
    jb->min_prefetch = 0;
    jb->max_prefetch = int(max_count * 4 / 5);
    // These limits are in frames: with ptime 20 and max_count 100, max_burst is the larger of 75
    // and 50, and min_shrink_gap is 10 frames, or 200 ms.
    jb->max_burst = std::max(int(max_count * 3 / 4), int(1000 / ptime));
    jb->min_shrink_gap = int(200 / ptime);
    jb->discard_algo = PJMEDIA_JB_DISCARD_PROGRESSIVE;
    jb->retrans_max_count = 5;
    jb->retrans_max_wait_ms = 1000;
    jb->first_get = true;
    jb->rx_window_start_ms = clock.now_ms();
    // Must come after the fields above, since the reset reads max_count, the slots and the
    // prefetch.
    pjmedia_jbuf_reset(jb);
    *p_jb = jb;
    return PJ_SUCCESS;
}

// Checks all values before storing one, so a refused call changes nothing. The minimum and maximum
// hold only until the next put, which reloads them from pjmedia_vid_enc_prefetch_limits. A
// prefetch phase is not started here; pjmedia_jbuf_reset does that.
pj_status_t pjmedia_jbuf_set_adaptive(pjmedia_jbuf* jb, unsigned prefetch, unsigned min_prefetch,
                                      unsigned max_prefetch)
{
    if (!jb || min_prefetch > max_prefetch || prefetch > max_prefetch || max_prefetch > jb->max_count)
        return PJ_EINVAL;
    jb->prefetch = jb->init_prefetch = int(prefetch);
    jb->min_prefetch = int(min_prefetch);
    jb->max_prefetch = int(max_prefetch);
    PJ_LOG(5, (THIS_FILE, "jb %s set adaptive, min_prefetch=%d max_prefetch=%d, prefetch=%d", jb->name.c_str(),
               jb->min_prefetch, jb->max_prefetch, jb->prefetch));
    return PJ_SUCCESS;
}

pj_status_t pjmedia_jbuf_set_discard(pjmedia_jbuf* jb, int algo)
{
    if (!jb || algo < PJMEDIA_JB_DISCARD_NONE || algo > PJMEDIA_JB_DISCARD_PROGRESSIVE)
        return PJ_EINVAL;
    jb->discard_algo = algo;
    return PJ_SUCCESS;
}

// Drops the stored packets and the burst levels and starts prefetching again unless the prefetch
// is 0. The adapted prefetch, the arrival statistics and the bitrate windows carry over.
pj_status_t pjmedia_jbuf_reset(pjmedia_jbuf* jb)
{
    if (!jb)
        return PJ_EINVAL;
    jb->last_op = -1;
    jb->prefetching = jb->prefetch != 0;
    jb->discard_dist = 0;
    jb->level = 0;
    jb->eff_level = 0;
    framelist_reset(jb);
    return PJ_SUCCESS;
}

pj_status_t pjmedia_jbuf_destroy(pjmedia_jbuf* jb)
{
    if (!jb)
        return PJ_EINVAL;
    PJ_LOG(3, (THIS_FILE,
               "JB summary:\n  size=%d/eff=%d prefetch=%d level=%d\n  delay (min/max/avg/dev)=%d/%d/%d/%d ms\n"
               "  burst (min/max/avg/dev)=%d/%d/%d/%d frames\n  lost=%d discard=%d empty=%d",
               int(jb->size), int(framelist_eff_size(jb)), jb->prefetch, jb->eff_level, int(jb->delay.min),
               int(jb->delay.max), int(jb->delay.mean), jb->delay.dev(), int(jb->burst.min), int(jb->burst.max),
               int(jb->burst.mean), jb->burst.dev(), int(jb->lost), int(jb->discard), int(jb->empty)));
    jb->first_get = false;
    delete jb;
    return PJ_SUCCESS;
}

namespace {

// The burst level: the largest number of packets that arrive between two takes, as the last runs of puts
// showed it (see pjmedia_jbuf_remove_frame), or the current run when it is longer.
int burst_level(const pjmedia_jbuf* jb) { return std::max(jb->eff_level, jb->level); }

// Static discard: when the effective size exceeds twice the burst level, one packet leaves the head, at
// most once per minimum shrink gap.
void discard_static(pjmedia_jbuf* jb)
{
    unsigned eff = framelist_eff_size(jb);
    pj_int64_t now = jb->clock.now_ms();
    // With a burst level of 4 a packet leaves only once 9 or more are held, and a gap of 10 frames
    // at 20 ms allows one removal per 200 ms.
    if (int(eff) > 2 * std::max(burst_level(jb), 1) &&
        now - jb->last_shrink_ms >= pj_int64_t(jb->min_shrink_gap) * jb->frame_ptime) {
        PJ_LOG(5, (THIS_FILE, "jb %s shrinking %d frame(s), cur eff_size=%d", jb->name.c_str(), 1, int(eff)));
        framelist_remove_head(jb, 1);
        jb->last_shrink_ms = now;
    }
}

// Progressive discard: the packets beyond what the bursts (and the prefetch) need are the overflow. Single
// packets are marked discarded, one every `dist` sequence numbers, so that the overflow is worked off over
// 2 s at a burst level of 1 or less up to 10 s at 100 or more; the spacing is recomputed on every put.
void discard_progressive(pjmedia_jbuf* jb)
{
    int level = burst_level(jb);
    // For example, 16 effective slots with burst level 4 and prefetch 6 leave an overflow of 10.
    int overflow = int(framelist_eff_size(jb)) - std::max(level, jb->prefetch);
    if (overflow <= 0) {
        jb->discard_dist = 0;  // the next overflow counts from the head again
        return;
    }
    int dist = pjmedia_jbuf_discard_distance(int(jb->frame_ptime), jb->min_shrink_gap, level, overflow);
    // Spacing counts from the last discarded number; it restarts at the head when no run is under
    // way or the head has passed that number.
    if (jb->discard_dist == 0 || jb->discard_ref < jb->origin)
        jb->discard_ref = jb->origin;
    jb->discard_dist = dist;
    int target = jb->discard_ref + dist;
    int off = target - jb->origin;
    if (off >= int(jb->size))
        return;  // not received yet
    pjmedia_jb_slot_desc& d = jb->slots[(jb->head + unsigned(off)) % jb->max_count];
    if (d.state != PJMEDIA_JB_SLOT_NORMAL)
        return;  // a hole: it may still be filled; try again on the next put
    // The slot stays in place so that later packets keep their distance from the origin. Peeks
    // skip it, and it is cleared when the head passes it.
    d.state = PJMEDIA_JB_SLOT_DISCARDED;
    ++jb->discarded_num;
    PJ_LOG(5, (THIS_FILE, "jb %s discard #%d: ref=#%d dist=%d orig=%d size=%d/%d burst=%d/%d", jb->name.c_str(),
               target, jb->discard_ref, dist, jb->origin, int(jb->size), int(framelist_eff_size(jb)), level,
               jb->max_burst));
    jb->discard_ref = target;
}

void apply_discard(pjmedia_jbuf* jb)
{
    if (jb->discard_algo == PJMEDIA_JB_DISCARD_STATIC)
        discard_static(jb);
    else if (jb->discard_algo == PJMEDIA_JB_DISCARD_PROGRESSIVE)
        discard_progressive(jb);
}

} // namespace

// Adapts the prefetch, stores the packet, making room at the head if needed, and on success
// updates the burst level and applies the discard algorithm. A refused packet returns its status,
// sets *discarded and counts in jb->discard.
pj_status_t pjmedia_jbuf_put_rtp_pkg(pjmedia_jbuf* jb, const pjmedia_jb_rtp_pkg& pkg, pj_bool_t* discarded)
{
    if (discarded)
        *discarded = PJ_FALSE;
    if (!jb)
        return PJ_EINVAL;
    pj_int64_t now = jb->clock.now_ms();
    // Runs before the store, so late and duplicate packets also count as arrivals.
    update_arrival_stats(jb, now);

    int lo = 0, hi = 0;
    pjmedia_vid_enc_prefetch_limits(&lo, &hi);
    jb->min_prefetch = lo;
    jb->max_prefetch = hi;

    // Unwrapped as in framelist_put_at, so that it can be compared with the origin here; a number
    // already made negative is not shifted again there.
    int s = pkg.seq;
    if (origin_valid(jb) && jb->origin <= 0 && s > kFarJump)
        s -= 65536;

    if (origin_valid(jb)) {
        // The number just after the newest slot is in order; anything beyond it is a gap. With
        // origin 100 and size 10, number 113 is 3 past the end, so a prefetch of 6 grows to 9,
        // within the maximum. Every fifth packet in a row without a gap takes one off again.
        int end = jb->origin + int(jb->size);
        if (s > end) {
            if (jb->prefetch <= jb->max_prefetch)
                jb->prefetch = std::min(jb->prefetch + std::min(s - end, 30), jb->max_prefetch);
            jb->in_order_count = 0;
        } else if (++jb->in_order_count % 5 == 0 && jb->prefetch > jb->min_prefetch) {
            --jb->prefetch;
        }
        jb->prefetch = std::min(jb->prefetch, kMaxPrefetchCap);
    }

    unsigned old_eff = framelist_eff_size(jb);
    pj_status_t status = framelist_put_at(jb, s, pkg);
    // Frees just enough slots for the packet: with max_count 100 and origin 1000, number 1104
    // needs 5 removed, after which it sits at distance 99. The guard bounds the retries.
    for (int guard = 0; status == PJ_ETOOMANY && guard < 4; ++guard) {
        int n = std::max(s - jb->origin - int(jb->max_count) + 1, 1);
        unsigned removed = framelist_remove_head(jb, unsigned(n));
        jb->discard += removed;
        status = framelist_put_at(jb, s, pkg);
    }
    PJ_LOG(5, (THIS_FILE, "pjmedia_jbuf_put_frame3, seq = %d, eff_size = %d, size = %d, status = %d", s,
               int(framelist_eff_size(jb)), int(jb->size), status));

    if (status == PJ_SUCCESS) {
        if (jb->prefetching) {
            PJ_LOG(5, (THIS_FILE, "jb %s, put prefetching, prefetch_cnt=%d/%d/%d", jb->name.c_str(),
                       int(framelist_eff_size(jb)), jb->prefetch, jb->max_prefetch));
            if (int(framelist_eff_size(jb)) >= jb->prefetch)
                jb->prefetching = false;
        }
        // A packet that fills a hole does not grow the list but still counts as one arrival in the
        // burst; one that opens a gap counts its holes too.
        int growth = int(framelist_eff_size(jb)) - int(old_eff);
        jb->level += std::max(growth, 1);
        jb->last_op = kOpPut;
        apply_discard(jb);
    } else {
        ++jb->discard;
        if (discarded)
            *discarded = PJ_TRUE;
    }
    return status;
}

// Convenience form for callers with only a payload and a sequence number; the other packet fields
// keep their defaults.
pj_status_t pjmedia_jbuf_put_frame(pjmedia_jbuf* jb, const void* frame, unsigned size, unsigned bit_info,
                                   pj_uint16_t seq, pj_bool_t* discarded)
{
    pjmedia_jb_rtp_pkg pkg;
    pkg.seq = seq;
    pkg.payload = static_cast<const pj_uint8_t*>(frame);
    pkg.payload_len = size;
    pkg.bit_info = bit_info;
    return pjmedia_jbuf_put_rtp_pkg(jb, pkg, discarded);
}

// Finds the offset-th slot from the head without counting discarded ones. With 500 stored, 501
// discarded and 502 a hole, offset 1 gives number 502 and PJMEDIA_JB_MISSING_FRAME. The descriptor
// and number are filled for a hole too, and the number is unwrapped, so it may be negative.
int pjmedia_jbuf_peek2(pjmedia_jbuf* jb, unsigned offset, pjmedia_jb_slot_desc* desc, int* seq)
{
    ++g_peek_count;
    if (!jb || offset >= framelist_eff_size(jb)) {
        if (jb)
            ++jb->empty;
        ++g_peek_empty;
        return PJMEDIA_JB_ZERO_EMPTY_FRAME;
    }
    unsigned k = 0;
    for (unsigned i = 0; i < jb->size; ++i) {
        const pjmedia_jb_slot_desc& d = jb->slots[(jb->head + i) % jb->max_count];
        if (d.state == PJMEDIA_JB_SLOT_DISCARDED)
            continue;
        if (k++ != offset)
            continue;
        if (desc)
            *desc = d;
        if (seq)
            *seq = jb->origin + int(i);
        if (d.state != PJMEDIA_JB_SLOT_NORMAL) {
            ++g_peek_missing;
            PJ_LOG(5, (THIS_FILE, "jb %s, peek2, but packet missing", jb->name.c_str()));
            return PJMEDIA_JB_MISSING_FRAME;
        }
        ++g_peek_found;
        return PJMEDIA_JB_NORMAL_FRAME;
    }
    ++g_peek_empty;
    return PJMEDIA_JB_ZERO_EMPTY_FRAME;
}

// Returns a pointer into the buffer's own storage, not a copy, so it must be used before a later
// put can reuse the slot. For anything but a stored packet it is null.
int pjmedia_jbuf_peek(pjmedia_jbuf* jb, unsigned offset, const pj_uint8_t** payload, pjmedia_jb_slot_desc* desc)
{
    int seq = 0;
    int type = pjmedia_jbuf_peek2(jb, offset, desc, &seq);
    if (payload)
        *payload = nullptr;
    if (type == PJMEDIA_JB_NORMAL_FRAME && payload) {
        // The number leads back to the slot with the skipped discarded ones included, which offset
        // alone would not.
        unsigned pos = (jb->head + unsigned(seq - jb->origin)) % jb->max_count;
        *payload = &jb->content[size_t(pos) * jb->frame_size];
    } else if (type == PJMEDIA_JB_MISSING_FRAME) {
        ++jb->missing_peek;
        ++jb->lost;
    }
    return type;
}

// Takes count slots that are not discarded, as far as the list holds them, plus the discarded ones
// in between. The return value includes both.
unsigned pjmedia_jbuf_remove_frame(pjmedia_jbuf* jb, unsigned count)
{
    if (!jb)
        return 0;
    // The time each taken packet spent in the buffer.
    pj_int64_t now = jb->clock.now_ms();
    // Measured before the removal, because clearing a slot wipes its arrival time.
    for (unsigned i = 0; i < std::min(count, jb->size); ++i) {
        const pjmedia_jb_slot_desc& d = jb->slots[(jb->head + i) % jb->max_count];
        if (d.state == PJMEDIA_JB_SLOT_NORMAL)
            jb->delay.update(long(now - d.arrival_ms));
    }
    unsigned before_discarded = jb->discarded_num;
    unsigned removed = framelist_remove_head(jb, count);
    // Each discarded slot that was removed is made up for by one more. Taking 3 from stored,
    // discarded, stored, stored removes 3, finds one discarded and removes a fourth; the loop
    // repeats because the extra slots may be discarded too.
    while (jb->discarded_num < before_discarded) {
        unsigned dropped = before_discarded - jb->discarded_num;
        before_discarded = jb->discarded_num;
        removed += framelist_remove_head(jb, dropped);
    }
    if (removed) {
        // From here on packets older than the head are too late, since the reader has moved past
        // them.
        jb->order_locked = true;
        if (jb->last_op == kOpPut) {
            // A run of puts ended: its level is one burst. The effective level follows a larger burst at
            // once and comes down by one per smaller burst, so one spike does not hold it up for ever.
            jb->burst.update(jb->level);
            // After an effective level of 8, a burst of 3 gives 7 while a burst of 12 gives 12.
            jb->eff_level = jb->level >= jb->eff_level ? jb->level : jb->eff_level - 1;
            jb->level = 0;
        }
        jb->last_op = kOpGet;
    }
    return removed;
}

// Here offset counts every slot from the head, discarded ones included, unlike the offset of the
// peek functions.
int pjmedia_jbuf_get_seq(const pjmedia_jbuf* jb, unsigned offset) { return jb ? jb->origin + int(offset) : 0; }

unsigned pjmedia_jbuf_eff_size(const pjmedia_jbuf* jb) { return jb ? framelist_eff_size(jb) : 0; }

// Measures the span from the head's timestamp to the highest one, at the 90 ticks per millisecond
// of the RTP video clock: 9000 ticks are 100 ms. When the head is a hole or discarded, no span can
// be taken and a flat 1000 is returned.
unsigned pjmedia_jbuf_buffered_ms(const pjmedia_jbuf* jb)
{
    if (!jb || framelist_eff_size(jb) == 0)
        return 0;
    const pjmedia_jb_slot_desc& head = jb->slots[jb->head];
    if (head.state != PJMEDIA_JB_SLOT_NORMAL || pj_int32_t(head.ts - jb->highest_ts) > 0)
        return 1000;
    return (jb->highest_ts - head.ts) / 90;
}

// A larger gap in the current window counts at once; a smaller one is averaged with the previous
// window, so 40 after 100 gives 70.
unsigned pjmedia_jbuf_max_gap(const pjmedia_jbuf* jb)
{
    if (!jb)
        return 0;
    if (jb->prev_max_interval == 0 || jb->max_interval > jb->prev_max_interval)
        return unsigned(jb->max_interval);
    return unsigned((jb->max_interval + jb->prev_max_interval) / 2);
}

void pjmedia_jbuf_add_rx_bytes(pjmedia_jbuf* jb, pj_int64_t now_ms, unsigned bytes)
{
    if (!jb)
        return;
    jb->rx_bytes += bytes;
    pj_int64_t elapsed = now_ms - jb->rx_window_start_ms;
    if (elapsed >= 1000) {
        // Bits per millisecond equal kbit/s: 250000 bytes in 1000 ms give 2000. The real elapsed
        // time is the divisor because a window closes only on a call, which may come late.
        jb->rx_kbps = unsigned(jb->rx_bytes * 8 / pj_uint64_t(elapsed));
        PJ_LOG(3, (THIS_FILE, "JBUF receive bitrate:%u  delta:%u %u", jb->rx_kbps, unsigned(elapsed),
                   unsigned(jb->rx_bytes)));
        jb->rx_hist[jb->rx_windows % 3] = jb->rx_kbps;
        ++jb->rx_windows;
        jb->rx_bytes = 0;
        jb->rx_window_start_ms = now_ms;
    }
}

unsigned pjmedia_jbuf_get_rx_bitrate(const pjmedia_jbuf* jb, unsigned* size)
{
    if (!jb)
        return 0;
    if (size)
        *size = jb->size;
    return jb->rx_kbps;
}

// Gives -1 until three windows have closed; after that the history is always full and its order
// does not matter to the mean.
int pjmedia_jbuf_get_rx_bitrate_avg(const pjmedia_jbuf* jb)
{
    if (!jb || jb->rx_windows < 3)
        return -1;
    return int((jb->rx_hist[0] + jb->rx_hist[1] + jb->rx_hist[2]) / 3);
}

// Starts a wait unless one is running, which keeps its original end: 200 ms set at time 0 still
// ends at 200 when 300 ms is asked for at 100. The count is added in either case.
pj_status_t pjmedia_jbuf_set_retransmission_wait_time(pjmedia_jbuf* jb, pj_int64_t wait_ms, unsigned count)
{
    if (!jb)
        return PJ_EINVAL;
    // Asking for too long a wait or too many packets turns into no wait at all rather than a
    // shortened one.
    if (wait_ms > jb->retrans_max_wait_ms || count > jb->retrans_max_count)
        wait_ms = 0;
    if (!pjmedia_jbuf_is_waiting_retransmission(jb)) {
        jb->retrans_wait_ms = wait_ms;
        jb->retrans_wait_set_ms = jb->clock.now_ms();
        PJ_LOG(5, (THIS_FILE, "jb.retransmission_wait_time is set to %u", unsigned(wait_ms)));
    } else {
        PJ_LOG(5, (THIS_FILE, "jb.retransmission_wait_time is kept at orginal %u, ignored new wait_time_ms:%u",
                   unsigned(jb->retrans_wait_ms), unsigned(wait_ms)));
    }
    jb->retrans_wait_count += count;
    return PJ_SUCCESS;
}

pj_bool_t pjmedia_jbuf_is_waiting_retransmission(const pjmedia_jbuf* jb)
{
    if (!jb || jb->retrans_wait_ms <= 0)
        return PJ_FALSE;
    return jb->clock.now_ms() - jb->retrans_wait_set_ms < jb->retrans_wait_ms ? PJ_TRUE : PJ_FALSE;
}

// True exactly once per buffer; pjmedia_jbuf_reset does not arm it again.
pj_bool_t pjmedia_jbuf_first_get(pjmedia_jbuf* jb)
{
    if (!jb || !jb->first_get)
        return PJ_FALSE;
    jb->first_get = false;
    return PJ_TRUE;
}

void pjmedia_jbuf_count_complete(pjmedia_jbuf* jb)
{
    if (jb)
        ++jb->complete_assemblies;
}
void pjmedia_jbuf_count_incomplete(pjmedia_jbuf* jb)
{
    if (jb)
        ++jb->incomplete_assemblies;
}
void pjmedia_jbuf_count_frame_taken(pjmedia_jbuf* jb)
{
    if (jb)
        ++jb->frames_taken;
}

// Reports peek results summed over all buffers of the process; a null pointer skips that value.
void pjmedia_jbuf_peek_counters(unsigned* found, unsigned* missing, unsigned* empty)
{
    if (found)
        *found = g_peek_found;
    if (missing)
        *missing = g_peek_missing;
    if (empty)
        *empty = g_peek_empty;
}
