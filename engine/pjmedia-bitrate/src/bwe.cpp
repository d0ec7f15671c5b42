#include "pjmedia-bitrate/bitrate.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"

#include <algorithm>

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

int pjmedia_vid_bandwidth_update(pjmedia_vid_bandwidth* b, int packets, unsigned rtt, unsigned jitter,
                                 pj_uint8_t* fraction_io, pj_uint32_t* out_bps)
{
    pjmedia_vid_bitctrl_globals& g = pjmedia_vid_bitctrl_process();
    pj_int64_t now = b->clock->now_ms();
    b->last_rtt = pj_uint16_t(rtt);
    pj_uint8_t fraction = *fraction_io;
    if (packets > 0) {
        b->acc_lost_q8 += pj_int32_t(fraction) * packets;
        b->acc_expected += packets;
        PJ_LOG(4, (THIS_FILE, "number_of_packets:%d, accumulate_lost_packets_Q8_:%d, accumulate_expected_packets_:%d",
                   packets, b->acc_lost_q8, b->acc_expected));
        if (b->acc_expected < 15) {
            if (mobile(b) && rtt >= 3001)
                pjmedia_vid_bandwidth_force_low(b->ctrl);
            PJ_LOG(3, (THIS_FILE, "[ ulvochanged ] not enough data\n"));
            return 0;
        }
        fraction = pj_uint8_t(b->acc_lost_q8 / b->acc_expected);
        *fraction_io = fraction;
        b->acc_lost_q8 = 0;
        b->acc_expected = 0;
    }
    b->last_fraction = fraction;
    PJ_LOG(3, (THIS_FILE, "loss:%d\n", int(fraction)));

    b->rtt_ring[b->rtt_added % 5] = rtt;
    ++b->rtt_added;
    unsigned ring_n = std::min(b->rtt_added, 5u);
    unsigned ring_sum = 0;
    for (unsigned i = 0; i < ring_n; ++i)
        ring_sum += b->rtt_ring[i];
    unsigned ring_avg = ring_sum / ring_n;

    if (b->bitrate <= 150000 && b->state == 3 && ring_avg < 500 && rtt < 400 && fraction <= 14) {
        b->probe_start_ms = now;
        b->state = 2;
        b->hold = false;
    }

    size_t n = std::min(b->hist.size(), kHistory);
    bwe_history_entry entry;
    entry.fraction = fraction < 10 ? 0 : fraction;
    entry.rtt = rtt;
    entry.time_ms = now;
    entry.bitrate = b->bitrate;
    b->hist.push_back(entry);
    if (b->hist.size() > kHistory)
        b->hist.pop_front();

    const pj_uint32_t start = b->bitrate;
    pj_uint32_t nb = start;
    int result = 0;
    bwe_history_entry& e = newest(b);

    if (n < 16)
        b->hold = false;
    if (n >= 16 && b->hold) {
        const bwe_history_entry& e1 = newest(b, 1);
        double lim = 1.2 * b->rtt_thr;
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
        result = 1;
        goto final_step;
    }
    if (n >= 16)
        analyse(b, n);

    if (n >= 4) {
        bool decrease = false;
        if (g.audio_changed && g.audio_level >= 1)
            decrease = true;
        if (!decrease && b->bitrate <= b->min) {
            b->bitrate = b->min > 1000 ? b->min - 1000 : 0;
            goto increase;
        }
        if (!decrease) {
            unsigned limit = b->state == 3 ? 4 * b->rtt_thr : b->rtt_thr * 5 / 4;
            unsigned sum3 = newest(b, 0).rtt + newest(b, 1).rtt + newest(b, 2).rtt;
            if (mobile(b) ? sum3 > 6002 : sum3 / 3 > limit)
                decrease = true;
        }
        if (!decrease) {
            unsigned c = 0, sum4 = 0;
            for (size_t k = 0; k < 4; ++k) {
                unsigned f = newest(b, k).fraction;
                sum4 += f;
                c += f > b->loss_thr ? 1 : 0;
            }
            if (c >= 3 && sum4 / c > b->loss_thr)
                decrease = true;
        }
        if (decrease) {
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
            e.action = 2;
            b->state = 0;
            b->decrease_flag = true;
            b->last_change_ms = now;
            result = 1;
            goto final_step;
        }
    }

increase: {
    pj_uint32_t B = b->bitrate;
    if (B >= b->max) {
        b->bitrate = b->max;
        goto quiet;
    }
    if (b->state == 3 || b->hold || (B > 400000 && B >= b->knee))
        goto quiet;
    if (B < 400000 && B >= b->knee && e.time_ms - b->last_change_ms < 20000)
        goto quiet;
    unsigned bound = b->rtt_thr / 3;
    if (!(ring_avg < bound))
        bound = ring_avg * 3 / 2;
    bool ok = true;
    for (size_t k = 0; k < std::min<size_t>(3, b->hist.size()); ++k) {
        const bwe_history_entry& x = newest(b, k);
        if (!(x.rtt <= bound && x.rtt < 1000 && x.fraction <= b->loss_thr))
            ok = false;
    }
    if (!ok)
        goto quiet;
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
    result = 1;
    goto final_step;
}

quiet:
    if (b->state == 3 || n < 3 || b->increases == 0)
        return 0;
    e.action = 0;
    if (newest(b, 1).action != 0 || newest(b, 2).action != 0)
        return 0;
    nb = start;
    if (now - b->probe_start_ms > 60000) {
        b->state = 3;
        result = 2;
    } else {
        result = 1;
    }

final_step:
    if (mobile(b)) {
        if (rtt >= 3001 && nb > 150000) {
            nb = 150000;
            b->state = 2;
            b->hold = false;
            result = 1;
        }
        nb = std::min<pj_uint32_t>(nb, 300000);
    } else if (tp_type(b) != 1) {
        PJ_LOG(3, (THIS_FILE, "[450 not p2p] cal: %d", int(nb)));
        nb = std::min<pj_uint32_t>(nb, 450000);
    }
    b->highest = std::max(b->highest, nb);
    nb = std::clamp(nb, b->min, std::max(b->min, b->max));
    b->bitrate = nb;
    PJ_LOG(4, (THIS_FILE,
               "ShapeSimple : loss = %d,rtt = %d,jitter = %d,bwe->internal_.stream_bitrate_ = %u,new_bitrate = %u\n",
               int(fraction), int(rtt), int(jitter), b->bitrate, nb));
    *out_bps = nb;
    return result;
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
