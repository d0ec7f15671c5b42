#include "pjmedia-bitrate/bitrate.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"

#include <algorithm>
#include <optional>

#define THIS_FILE "send_side_bandwidth_estimation"

namespace {

constexpr size_t kHistory = 32;

bool mobile(pjmedia_vid_bandwidth* b) { return b->ctrl && pjmedia_vid_bitctrl_is_mobile(b->ctrl); }

int tp_type(pjmedia_vid_bandwidth* b) { return b->ctrl ? pjmedia_vid_bitctrl_tp_type(b->ctrl) : 0; }

// Newest entry is index size-1.
bwe_history_entry& newest(pjmedia_vid_bandwidth* b, size_t back = 0) { return b->hist[b->hist.size() - 1 - back]; }

void update_thresholds(pjmedia_vid_bandwidth* b, size_t n)
{
    PJ_LOG(3, (THIS_FILE, "update_lost_and_rtt_threadhold"));
    size_t lh = 0, rl = 0;
    for (size_t k = 0; k < n; ++k) {
        const bwe_history_entry& e = newest(b, k);
        lh += e.fraction >= b->loss_thr ? 1 : 0;
        rl += e.rtt < b->rtt_thr ? 1 : 0;
    }
    size_t rh = n - rl;
    int loss = int(b->loss_thr);
    if (lh > n / 3)
        loss += 2;
    else if (lh == 0 && --loss <= 2)
        loss = 5;
    b->loss_thr = unsigned(std::clamp(loss, 5, 50));
    int rtt = int(b->rtt_thr);
    if (int(rh) - int(rl) > int(n / 2))
        rtt += 50;
    else if (rh == 0 && (rtt -= 20) <= 20)
        rtt = 190;
    b->rtt_thr = unsigned(std::clamp(rtt, 190, 2000));
}

void analyse(pjmedia_vid_bandwidth* b, size_t n)
{
    update_thresholds(b, n);
    // Peaks: an entry that stays the highest for seven steps back.
    size_t total = b->hist.size();
    size_t first = total - n;  // oldest index of the window
    std::vector<size_t> peaks;
    size_t cand = total - 1;
    int steps = 0;
    for (size_t i = total - 1; i-- > first;) {
        if (b->hist[i].bitrate > b->hist[i + 1].bitrate) {
            cand = i;
            steps = 0;
        } else if (++steps > 6) {
            if ((peaks.empty() || peaks.back() != cand) && !b->hist[cand].peak_used) {
                peaks.push_back(cand);
                b->hist[cand].peak_used = true;
            }
            steps = 0;
        }
    }
    // Knee: the bitrate at which loss set in before.
    std::vector<pj_uint32_t> rates;
    std::vector<unsigned> rtts;
    pj_uint32_t top_peak = 0;
    for (size_t p : peaks) {
        top_peak = std::max(top_peak, b->hist[p].bitrate);
        if (p == 0 || b->hist[p].fraction <= b->loss_thr || b->hist[p - 1].fraction <= b->loss_thr)
            continue;
        size_t k = p;
        bool found = false;
        for (size_t walked = 0; walked < kHistory && k > 0; ++walked) {
            size_t prev = k - 1;
            if (b->hist[prev].bitrate > b->hist[k].bitrate)
                break;  // the walk stops: K is the entry after the stop
            k = prev;
            if (b->hist[k].fraction < b->loss_thr) {
                found = true;
                break;
            }
        }
        (void)found;
        rates.push_back(b->hist[k].bitrate);
        rtts.push_back(b->hist[k].rtt);
        if (k > 0)
            rtts.push_back(b->hist[k - 1].rtt);
    }
    const bwe_history_entry& e = newest(b);
    if (!peaks.empty() && rates.empty()) {
        if (top_peak > b->knee)
            b->knee = top_peak;
        else if (e.time_ms - b->last_change_ms > b->hold_period)
            b->hold = true;
    } else if (!rates.empty()) {
        pj_uint64_t sum = 0;
        for (pj_uint32_t r : rates)
            sum += r;
        pj_uint32_t mean = pj_uint32_t(sum / rates.size());
        b->knee = mean > 60000 ? mean - 60000 : mean;
        pj_uint64_t rsum = 0;
        for (unsigned r : rtts)
            rsum += r;
        b->rtt_thr = std::clamp(unsigned(rsum / rtts.size()), 190u, 2000u);
    }
    pj_int64_t t = e.time_ms - b->last_change_ms;
    if ((b->state != 3 && e.bitrate && b->knee / e.bitrate >= 3) || (b->decrease_flag && t > 20000) ||
        t > b->hold_period) {
        b->hold = true;
        b->decrease_flag = false;
    }
}

} // namespace

pj_status_t pjmedia_vid_bandwidth_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl* ctrl,
                                         pjmedia_vid_bandwidth** out)
{
    if (!out)
        return PJ_EINVAL;
    auto* b = new pjmedia_vid_bandwidth;
    PJ_LOG(3, (THIS_FILE, "bitctrl_clear"));
    b->ctrl = ctrl;
    b->clock = &clock;
    b->probe_start_ms = clock.now_ms();
    *out = b;
    return PJ_SUCCESS;
}

void pjmedia_vid_bandwidth_destroy(pjmedia_vid_bandwidth* b) { delete b; }

void pjmedia_vid_bandwidth_set_start_bitrate(pjmedia_vid_bandwidth* b, pj_uint32_t bps)
{
    b->bitrate = bps;
    b->state = 2;
    b->hold = false;
}

pj_uint32_t pjmedia_vid_bandwidth_current(const pjmedia_vid_bandwidth* b) { return b ? b->bitrate : 0; }

void pjmedia_vid_bandwidth_set_min(pjmedia_vid_bandwidth* b, pj_uint32_t bps) { b->min = bps; }

void pjmedia_vid_bandwidth_set_max(pjmedia_vid_bandwidth* b, pj_uint32_t bps) { b->max = bps ? bps : 1000000000; }

namespace {

// What one report decides: result 0 leaves the bitrate alone and reports nothing, 1 reports BPS,
// 2 reports BPS and ends the probing phase.
struct BweDecision {
    int result = 0;
    pj_uint32_t bps = 0;
};

// Adds the report's loss to the running sums; once 15 packets are summed, their mean loss replaces
// *FRACTION_IO and the sums start again. False while fewer than 15 packets are summed.
bool take_loss_report(pjmedia_vid_bandwidth* b, int packets, unsigned rtt, pj_uint8_t* fraction_io)
{
    if (packets <= 0)
        return true;
    b->acc_lost_q8 += pj_int32_t(*fraction_io) * packets;
    b->acc_expected += packets;
    PJ_LOG(4, (THIS_FILE, "number_of_packets:%d, accumulate_lost_packets_Q8_:%d, accumulate_expected_packets_:%d",
               packets, b->acc_lost_q8, b->acc_expected));
    if (b->acc_expected < 15) {
        if (mobile(b) && rtt >= 3001)
            pjmedia_vid_bandwidth_force_low(b->ctrl);
        PJ_LOG(3, (THIS_FILE, "[ ulvochanged ] not enough data\n"));
        return false;
    }
    *fraction_io = pj_uint8_t(b->acc_lost_q8 / b->acc_expected);
    b->acc_lost_q8 = 0;
    b->acc_expected = 0;
    return true;
}

// Puts RTT in the ring of the last five and returns the ring's mean.
unsigned add_rtt_sample(pjmedia_vid_bandwidth* b, unsigned rtt)
{
    b->rtt_ring[b->rtt_added % 5] = rtt;
    ++b->rtt_added;
    unsigned ring_n = std::min(b->rtt_added, 5u);
    unsigned ring_sum = 0;
    for (unsigned i = 0; i < ring_n; ++i)
        ring_sum += b->rtt_ring[i];
    return ring_sum / ring_n;
}

// Appends the report to the history (loss under 10 counts as none); returns how many entries the
// history held before it.
size_t add_history_entry(pjmedia_vid_bandwidth* b, pj_uint8_t fraction, unsigned rtt, pj_int64_t now)
{
    size_t n = std::min(b->hist.size(), kHistory);
    bwe_history_entry entry;
    entry.fraction = fraction < 10 ? 0 : fraction;
    entry.rtt = rtt;
    entry.time_ms = now;
    entry.bitrate = b->bitrate;
    b->hist.push_back(entry);
    if (b->hist.size() > kHistory)
        b->hist.pop_front();
    return n;
}

// While holding: loss, two high round trips or the maximum end the hold with a back-off (and a
// longer hold period when the back-off is near the previous one); otherwise a small step up.
pj_uint32_t held_step(pjmedia_vid_bandwidth* b, pj_int64_t now)
{
    const bwe_history_entry& e = newest(b);
    const bwe_history_entry& e1 = newest(b, 1);
    double lim = 1.2 * b->rtt_thr;
    pj_uint32_t nb;
    if (e.fraction > 10 || (e.rtt > lim && e1.rtt > lim) || b->bitrate >= b->max) {
        b->hold = false;
        pj_uint32_t B = e.bitrate;
        pj_uint32_t diff = B > b->last_backoff ? B - b->last_backoff : b->last_backoff - B;
        if (B == 0)
            b->hold_period = 60000;
        else if (diff < 65000)
            b->hold_period = std::min<pj_int64_t>(2 * b->hold_period, 1800000);
        else
            b->hold_period = 60000;
        b->last_backoff = B;
        b->state = 0;
        nb = B > 10000 ? B - 10000 : 0;
    } else {
        b->state = 1;
        nb = e.bitrate + 5000;
    }
    b->last_change_ms = now;
    return nb;
}

// Whether the last reports call for a lower bitrate: an audio change, high round trips over the
// last three, or loss over the threshold in three of the last four. At or under the minimum (and
// no audio change) the bitrate is set just under the minimum and nothing is decreased.
bool should_decrease(pjmedia_vid_bandwidth* b, const pjmedia_vid_bitctrl_globals& g)
{
    if (g.audio_changed && g.audio_level >= 1)
        return true;
    if (b->bitrate <= b->min) {
        b->bitrate = b->min > 1000 ? b->min - 1000 : 0;
        return false;
    }
    unsigned limit = b->state == 3 ? 4 * b->rtt_thr : b->rtt_thr * 5 / 4;
    unsigned sum3 = newest(b, 0).rtt + newest(b, 1).rtt + newest(b, 2).rtt;
    if (mobile(b) ? sum3 > 6002 : sum3 / 3 > limit)
        return true;
    unsigned c = 0, sum4 = 0;
    for (size_t k = 0; k < 4; ++k) {
        unsigned f = newest(b, k).fraction;
        sum4 += f;
        c += f > b->loss_thr ? 1 : 0;
    }
    return c >= 3 && sum4 / c > b->loss_thr;
}

// The lower bitrate: the knee moves down to the recent decreases' level; without loss a small step,
// with loss a tenth (at most 30 kbit/s, 15 kbit/s under the knee).
pj_uint32_t decrease_step(pjmedia_vid_bandwidth* b, pjmedia_vid_bitctrl_globals& g, pj_uint8_t fraction,
                          pj_int64_t now)
{
    pj_uint32_t B = b->bitrate;
    b->dec_ring[b->dec_idx % 4] = B;
    b->dec_idx = pj_uint8_t((b->dec_idx + 1) % 4);
    pj_uint64_t sum = 0;
    unsigned cnt = 0;
    pj_uint32_t largest = 0;
    for (pj_uint32_t r : b->dec_ring)
        if (r) {
            sum += r;
            ++cnt;
            largest = std::max(largest, r);
        }
    if (cnt >= 2 && sum / cnt < b->knee)
        b->knee = pj_uint32_t((sum / cnt + largest) / 2);
    pj_uint32_t nb;
    if (fraction == 0 && !(g.audio_changed && g.audio_level >= 2)) {
        nb = B > 5000 ? B - 5000 : 0;
    } else {
        nb = B * 9 / 10;
        if (B > 30000 && B - nb > 30000)
            nb = B - 30000;
        if (B < b->knee && B > 15000 && B - nb > 15000)
            nb = B - 15000;
    }
    g.audio_changed = false;
    b->hold_period = 60000;
    newest(b).action = 2;
    b->state = 0;
    b->decrease_flag = true;
    b->last_change_ms = now;
    return nb;
}

// The higher bitrate when the last three reports are clean (round trips under the bound, loss under
// the threshold) and neither the maximum, the probe's end, a hold nor the knee stops it; nothing when
// it stays. Under the highest rate reached so far it climbs by a fixed step, above it by a factor.
std::optional<pj_uint32_t> increase_step(pjmedia_vid_bandwidth* b, unsigned ring_avg, pj_uint32_t start,
                                         pj_int64_t now)
{
    pj_uint32_t B = b->bitrate;
    if (B >= b->max) {
        b->bitrate = b->max;
        return std::nullopt;
    }
    bwe_history_entry& e = newest(b);
    if (b->state == 3 || b->hold || (B > 400000 && B >= b->knee))
        return std::nullopt;
    if (B < 400000 && B >= b->knee && e.time_ms - b->last_change_ms < 20000)
        return std::nullopt;
    unsigned bound = b->rtt_thr / 3;
    if (!(ring_avg < bound))
        bound = ring_avg * 3 / 2;
    for (size_t k = 0; k < std::min<size_t>(3, b->hist.size()); ++k) {
        const bwe_history_entry& x = newest(b, k);
        if (!(x.rtt <= bound && x.rtt < 1000 && x.fraction <= b->loss_thr))
            return std::nullopt;
    }
    pj_uint32_t nb;
    if (start < b->highest) {
        nb = B < b->knee ? B + 25000 : B + 10000;
    } else {
        double f = B < b->knee ? (B < 400000 ? 1.25 : 1.15) : 1.08;
        nb = pj_uint32_t(double(B) * f);
    }
    e.action = 1;
    b->state = 1;
    ++b->increases;
    b->last_change_ms = now;
    return nb;
}

// No change this time: after three quiet reports (and at least one increase) the bitrate is
// reported again as it was; a minute after the probe started, the probing phase ends.
BweDecision quiet_step(pjmedia_vid_bandwidth* b, size_t n, pj_uint32_t start, pj_int64_t now)
{
    if (b->state == 3 || n < 3 || b->increases == 0)
        return {};
    newest(b).action = 0;
    if (newest(b, 1).action != 0 || newest(b, 2).action != 0)
        return {};
    if (now - b->probe_start_ms > 60000) {
        b->state = 3;
        return {2, start};
    }
    return {1, start};
}

BweDecision decide(pjmedia_vid_bandwidth* b, pjmedia_vid_bitctrl_globals& g, size_t n, pj_uint8_t fraction,
                   unsigned ring_avg, pj_uint32_t start, pj_int64_t now)
{
    if (n < 16)
        b->hold = false;
    if (n >= 16 && b->hold)
        return {1, held_step(b, now)};
    if (n >= 16)
        analyse(b, n);
    if (n >= 4 && should_decrease(b, g))
        return {1, decrease_step(b, g, fraction, now)};
    if (std::optional<pj_uint32_t> nb = increase_step(b, ring_avg, start, now))
        return {1, *nb};
    return quiet_step(b, n, start, now);
}

// The caps on the decided bitrate: the mobile limits (150 kbit/s on very long round trips, 300
// kbit/s in all), 450 kbit/s off direct paths, then the configured minimum and maximum.
void apply_limits(pjmedia_vid_bandwidth* b, unsigned rtt, BweDecision& d)
{
    if (mobile(b)) {
        if (rtt >= 3001 && d.bps > 150000) {
            d.bps = 150000;
            b->state = 2;
            b->hold = false;
            d.result = 1;
        }
        d.bps = std::min<pj_uint32_t>(d.bps, 300000);
    } else if (tp_type(b) != 1) {
        PJ_LOG(3, (THIS_FILE, "[450 not p2p] cal: %d", int(d.bps)));
        d.bps = std::min<pj_uint32_t>(d.bps, 450000);
    }
    b->highest = std::max(b->highest, d.bps);
    d.bps = std::clamp(d.bps, b->min, std::max(b->min, b->max));
}

} // namespace

int pjmedia_vid_bandwidth_update(pjmedia_vid_bandwidth* b, int packets, unsigned rtt, unsigned jitter,
                                 pj_uint8_t* fraction_io, pj_uint32_t* out_bps)
{
    pjmedia_vid_bitctrl_globals& g = pjmedia_vid_bitctrl_process();
    pj_int64_t now = b->clock->now_ms();
    b->last_rtt = pj_uint16_t(rtt);
    if (!take_loss_report(b, packets, rtt, fraction_io))
        return 0;
    const pj_uint8_t fraction = *fraction_io;
    b->last_fraction = fraction;
    PJ_LOG(3, (THIS_FILE, "loss:%d\n", int(fraction)));

    const unsigned ring_avg = add_rtt_sample(b, rtt);
    if (b->bitrate <= 150000 && b->state == 3 && ring_avg < 500 && rtt < 400 && fraction <= 14) {
        b->probe_start_ms = now;
        b->state = 2;
        b->hold = false;
    }
    const size_t n = add_history_entry(b, fraction, rtt, now);
    BweDecision d = decide(b, g, n, fraction, ring_avg, b->bitrate, now);
    if (d.result == 0)
        return 0;
    apply_limits(b, rtt, d);
    b->bitrate = d.bps;
    PJ_LOG(4, (THIS_FILE,
               "ShapeSimple : loss = %d,rtt = %d,jitter = %d,bwe->internal_.stream_bitrate_ = %u,new_bitrate = %u\n",
               int(fraction), int(rtt), int(jitter), b->bitrate, d.bps));
    *out_bps = d.bps;
    return d.result;
}

int pjmedia_vid_bandwidth_missing_reports(pjmedia_vid_bandwidth* b, pj_uint32_t* out_bps)
{
    int nt = b->ctrl && b->ctrl->cb.on_query_net_type ? b->ctrl->cb.on_query_net_type() : 0;
    if (nt >= 5 && nt <= 7) {
        b->bitrate = b->bitrate * 9 / 10;
        if (b->hold) {
            b->hold = false;
            b->hold_period = 60000;
            b->last_backoff = 0;
        }
    }
    *out_bps = b->bitrate;
    b->last_change_ms = b->clock->now_ms();
    b->state = 0;
    if (b->ctrl)
        ++b->ctrl->missing_reductions;
    return 1;
}

void pjmedia_vid_bandwidth_force_low(pjmedia_vid_bitctrl* ctrl)
{
    if (!ctrl || !ctrl->bwe)
        return;
    pjmedia_vid_bandwidth* b = ctrl->bwe;
    pj_uint32_t B = b->bitrate;
    b->bitrate = B > 150000 ? 150000 : 120000;
    b->state = 2;
    b->hold = false;
    adjust_bitrate_by_limit(ctrl, 1, B > 150000 ? 85000 : 58000);
}
