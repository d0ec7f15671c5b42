/*
 * Turns a bitrate estimate into the settings the video encoder runs with. Receiver reports,
 * overdue reports, schema changes and peer mode changes each end in adjust_bitrate_by_limit with a
 * reason code, which decides whether only the bitrate or also frame rate and picture size are
 * worked out again. The result goes through apply to the encoder parameter store, the stream and
 * the process-wide values that the call report reads. The limit functions also push changed limits
 * into the estimator, so calling them has side effects. REMB at the end is separate and shares no
 * state with the controller.
 */
#include "pjmedia-bitrate/bitrate.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/vid_enc_param.h"
#include "pjmedia/vid_resolution.h"
#include "pjktrl-util/ktrl_log.h"

#include <algorithm>
#include <cassert>

#define THIS_FILE "bitrate_controller"

namespace {

// Ceiling in bits per second for one side's level. The numbers do not rise with the level, so
// compare the bitrates and not the levels: levels 1 and 3 together give 400000.
pj_uint32_t level_bitrate(int level)
{
    switch (level) {
    case 1: return 600000;
    case 2: return 800000;
    case 3: return 400000;
    case 4: return 700000;
    default: return 700000;
    }
}

int net_type(pjmedia_vid_bitctrl* c) { return c->cb.on_query_net_type ? c->cb.on_query_net_type() : 0; }

// The return values are dropped on purpose: the calls are made because each hands a changed limit
// to the estimator.
void hand_limits(pjmedia_vid_bitctrl* c)
{
    pjmedia_vid_bitctrl_valid_min(c);
    pjmedia_vid_bitctrl_valid_max(c);
}

// The status line in the engine's event log, while the switch is on. It also feeds the running mean of
// the jitter buffer's receive bitrate that the call report reads.
void write_status_line(pjmedia_vid_bitctrl* c)
{
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    if (!pw.log_enabled)
        return;
    pjmedia_vid_bitctrl_status f;
    if (c->stream)
        c->stream->status_figures(&f);
    if (c->rx_rate_count < 0) {
        c->rx_rate_count = 0;
        c->mean_rx_kbps = 0;
    }
    ++c->rx_rate_count;
    // Running mean without a stored sum: 100 and then 200 give 100 and then 150.
    c->mean_rx_kbps += (double(f.jbuf_kbps) - c->mean_rx_kbps) / c->rx_rate_count;
    ktrl_engine_log_write(
        2, "#1", "bitrate_control_module",
        "%u,fps: c%u b%.2f e%d - d%.2f r%d | kbps: b%d e%d n%d - n%d d%d | reso: c%u b%u e%u - d%u r%u | "
        "net: t%d - j%d | rtcp: ls%d rt%.2fms ji%.2fms - ls%d ji%.2fms\n",
        unsigned(c->clock->now_ms() - c->log_start_ms), f.capture_fps, double(pw.fps), f.send_fps,
        f.decoder_fps_x10 / 10.0, f.render_fps, pw.kbps.load(), f.send_kbps, f.tbuf_kbps, f.jbuf_kbps, f.decoder_figure2,
        0u, unsigned(pw.height), 0u, unsigned(f.decoder_figure3), 0u, f.tbuf_queued, f.jbuf_size,
        f.peer_fraction_lost, double(f.rtt_us) / 1000.0, f.peer_jitter_ms, f.own_fraction_lost, f.own_jitter_ms);
}

// Publishes one set of values: T in bits per second, F frames per second, W by H the capture
// target. The lock is recursive because on_rx_report already holds it when it gets here.
void apply(pjmedia_vid_bitctrl* c, pj_uint32_t T, unsigned F, unsigned W, unsigned H)
{
    std::lock_guard<std::recursive_mutex> g(c->bc.lock);
    if (F != c->bc.fps) {
        // The GOP is one and a half seconds of frames less one, at least 3: 14 fps gives 20, 2 fps
        // gives 3.
        int G = std::max(int((F * 3) >> 1) - 1, 3);
        set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_GOP, G);
        set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_GOP_MIN, G);
    }
    if (c->stream)
        c->stream->set_cap_target(W, H);
    unsigned K = T / 1000;
    // A change of size alone reaches the stream through set_cap_target but does not publish the
    // schema again.
    if (K != c->bc.kbps || F != c->bc.fps) {
        pjmedia_vid_enc_set_schema(int(c->cap_w), int(c->cap_h), int(F), int(K), int(T));
        if (c->stream)
            c->stream->on_send_bitrate(K);
    }
    // Stored only now, because the comparisons above need the previous values.
    c->bc.fps = pj_uint16_t(F);
    c->bc.kbps = pj_uint16_t(K);
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    pw.fps = int(F);
    pw.kbps = int(K);
    pw.width = int(W);
    pw.height = int(H);
    write_status_line(c);
}

// The reduction rule of the picture size for a reference pixel count.
void reduce(unsigned wc, unsigned hc, unsigned ref, unsigned* w, unsigned* h)
{
    // Whole-number ratio of capture pixels to the reference: 1280x720 against 57600 is 16, so each
    // side is halved; against 14400 it is 64, so each side is quartered. The reference must not be
    // zero.
    int ratio = int(wc * hc) / int(ref);
    if (ratio >= 17) {
        *w = wc >> 2;
        *h = hc >> 2;
    } else if (ratio >= 5) {
        *w = wc >> 1;
        *h = hc >> 1;
    } else {
        *w = wc;
        *h = hc;
    }
}

} // namespace

pjmedia_vid_bitctrl_globals& pjmedia_vid_bitctrl_process()
{
    static pjmedia_vid_bitctrl_globals g;
    return g;
}

void pjmedia_vid_bitctrl_process_reset()
{
    pjmedia_vid_bitctrl_globals& g = pjmedia_vid_bitctrl_process();
    g.fps = g.kbps = g.width = g.height = 0;
    g.log_enabled = false;
    g.audio_level = 0;
    g.audio_changed = false;
}

// Types 4 to 7 count as mobile; nt_gprs, which is 3, does not.
bool pjmedia_vid_bitctrl_is_mobile(pjmedia_vid_bitctrl* c)
{
    int nt = net_type(c);
    return nt >= 4 && nt <= 7;
}

int pjmedia_vid_bitctrl_tp_type(pjmedia_vid_bitctrl* c)
{
    return c->cb.on_query_transport_channel_type ? c->cb.on_query_transport_channel_type() : 0;
}

// Asks for the local strategy and announces it to the stream when it differs from the last one. A
// local 2 wins; otherwise the peer's quality replaces the local value once the peer has sent a
// mode.
int valid_is_strategy(pjmedia_vid_bitctrl* c)
{
    int s = c->cb.on_query_strategy ? c->cb.on_query_strategy() : 0;
    if (s != c->last_strategy) {
        c->last_strategy = s;
        if (c->stream)
            c->stream->announce_quality(s);
        PJ_LOG(3, (THIS_FILE, "[send_out_mode] strategy(%d)\n", s));
    }
    if (s == 2)
        return 2;
    return c->peer_mode_set ? c->peer_quality : s;
}

// Either side can switch economic mode on, and a local 0 does not cancel the peer's request. Like
// the strategy, a changed local value is announced from here.
bool valid_is_economic(pjmedia_vid_bitctrl* c)
{
    int e = c->cb.on_query_economic ? c->cb.on_query_economic() : 0;
    if (e != c->last_economic) {
        c->last_economic = e;
        if (c->stream)
            c->stream->announce_economic(e);
        PJ_LOG(3, (THIS_FILE, "[send_out_mode] economic(%d)\n", e));
    }
    return e != 0 || (c->peer_mode_set && c->peer_economic);
}

pj_uint32_t pjmedia_vid_bitctrl_valid_min(pjmedia_vid_bitctrl* c)
{
    pj_uint32_t v = std::max(c->default_min, c->cur_min);
    if (v != c->last_min_given) {
        c->last_min_given = v;
        pjmedia_vid_bandwidth_set_min(c->bwe, v);
    }
    return v;
}

pj_uint32_t pjmedia_vid_bitctrl_valid_max(pjmedia_vid_bitctrl* c)
{
    pj_uint32_t v = std::min(c->level_max, c->schema_max);
    // Transport type 1 raises the ceiling by a fifth, for example from 600000 to 720000.
    if (pjmedia_vid_bitctrl_tp_type(c) == 1)
        v = v * 6 / 5;
    if (v != c->last_max_given) {
        c->last_max_given = v;
        pjmedia_vid_bandwidth_set_max(c->bwe, v);
    }
    // The economic cap comes after the handover, so it limits what is applied but not the
    // estimator's own maximum.
    if (valid_is_economic(c))
        v = std::min(v, c->economic_max);
    return v;
}

// Reasons 1 and 2 come from the estimator: 1 changes the bitrate only, 2 also frame rate and size.
// Creation passes 3, a new schema 4, and a mode update 5. With reason 0 there is nothing to apply
// and the input is ignored.
void adjust_bitrate_by_limit(pjmedia_vid_bitctrl* c, int reason, pj_uint32_t input)
{
    if (reason == 0)
        return;
    // Takes off a tenth and a further 49.5 kbps: 310000 becomes 229000. At 120000 the formula
    // gives 58000, the same as the fixed value below it, so there is no jump, and the subtraction
    // cannot go below zero.
    pj_uint32_t C = input < 120000 ? 58000 : ((input / 1000) * 9 - 495) / 10 * 1000;
    int S = valid_is_strategy(c);
    // Strategy 2 does not follow the estimator; it changes only on a schema or mode update, and
    // then without the limits below.
    if (S == 2 && (reason == 1 || reason == 2))
        return;
    if (S == 2 && (reason == 4 || reason == 5)) {
        apply(c, C, c->fps_cur_max, c->want_w, c->want_h);
        return;
    }
    pj_uint32_t vmin = pjmedia_vid_bitctrl_valid_min(c), vmax = pjmedia_vid_bitctrl_valid_max(c);
    PJ_LOG(3, (THIS_FILE, "[adjust_bitrate_by_limit] calculated_bitrate(%d) min(%d) max(%d)\n", int(C), int(vmin),
               int(vmax)));
    // std::clamp needs its low bound to be no greater than its high one, so the maximum wins if
    // the limits cross.
    pj_uint32_t T = std::clamp(C, std::min(vmin, vmax), vmax);
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    // Frame rate and picture size stay as they are here, so small bitrate steps do not disturb the
    // picture format.
    if (reason == 1) {
        int K = int(T / 1000);
        if (K != pw.kbps) {
            set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, K);
            pw.kbps = K;
            write_status_line(c);
        }
        return;
    }
    bool economic = valid_is_economic(c);
    unsigned F;
    if (S == 2) {
        F = c->fps_cur_max;
    } else {
        // Frame rate by bitrate band: 229000 gives 12, and economic mode makes it 14. The next
        // step lifts rates of 5 to 7 by two, so 70000 gives 6 and ends at 8.
        F = T < 60000 ? 2 : T < 80000 ? 6 : T < 120000 ? 8 : T < 210000 ? 10 : T < 280000 ? 12 : 14;
        if (economic)
            F += 2;
        if (F >= 5 && F <= 7)
            F += 2;
        F = std::min<unsigned>(F, std::min(c->fps_default_max, c->fps_cur_max));
        unsigned R = c->stream ? unsigned(std::max(c->stream->capture_fps(), 0)) : 0;
        // A rate above the capture rate falls back to it, but not below 7: a wanted 12 becomes 10
        // with a capture rate of 10, and 7 with a capture rate of 5.
        if (F > R)
            F = R < 8 ? 7 : R;
    }
    unsigned W = std::min(c->want_w, c->cap_w), H = std::min(c->want_h, c->cap_h);
    // Creation keeps the starting size. Later calls may shrink it, but only after the first five
    // seconds and when the call layer allows it.
    if (reason != 3) {
        if (S == 2) {
            W = c->want_w;
            H = c->want_h;
        } else if (c->clock->now_ms() - c->created_ms >= 5000 && c->cb.on_query_adjust_resolution &&
                   c->cb.on_query_adjust_resolution()) {
            unsigned cw = c->cap_w, ch = c->cap_h, P = cw * ch, w = cw, h = ch;
            if (economic && T < 50000) {
                w = 192, h = 144;
            } else if (economic && T < 150000) {
                w = 320, h = 240;
            } else {
                // Picks the reference pixel count by bitrate. A 640x480 capture is halved to
                // 320x240 at 180000, where 307200 / 57600 is 5, and kept whole at 229000, where
                // 307200 / 230400 is 1.
                unsigned ref = (!economic && T < 80000) ? 14400
                               : T < 200000            ? 57600
                               : T < 450000            ? 230400
                               : T < 520000            ? 921600
                                                       : P;
                // With no capture size P is 0, and the 1 prevents a division by zero.
                reduce(cw, ch, ref ? ref : 1, &w, &h);
            }
            // The schema's size still holds as an upper bound on each side.
            W = std::min(w, W);
            H = std::min(h, H);
        }
    }
    apply(c, T, F, W, H);
}

// The stream may be called before this returns, since the limits and the first apply announce
// modes and set the capture target. The controller keeps plain pointers to the clock and the
// stream, so both must outlive it.
pj_status_t pjmedia_vid_bitctrl_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                                       unsigned capture_width, unsigned capture_height, int level1, int level2,
                                       const pjmedia_vid_bitctrl_cb& cb, pjmedia_vid_bitctrl** out)
{
    assert(out && cb.on_query_strategy && cb.on_query_net_type && cb.on_query_adjust_resolution);
    if (!out)
        return PJ_EINVAL;
    auto* c = new pjmedia_vid_bitctrl;
    c->clock = &clock;
    c->stream = stream;
    c->cb = cb;
    // The estimator must exist before hand_limits, which passes the limits to it.
    pjmedia_vid_bandwidth_create(clock, c, &c->bwe);
    c->cap_w = c->want_w = capture_width;
    c->cap_h = c->want_h = capture_height;
    PJ_LOG(4, (THIS_FILE, "format detail: w:%u, h:%u", capture_width, capture_height));
    c->level1 = level1;
    c->level2 = level2;
    c->level_max = std::min(level_bitrate(level1), level_bitrate(level2));
    c->created_ms = clock.now_ms();
    if (pjmedia_vid_bitctrl_process().log_enabled)
        c->log_start_ms = c->created_ms;
    hand_limits(c);
    // Mobile is tested first, so a mobile network starts at 170000 even with transport type 1.
    pj_uint32_t start = pjmedia_vid_bitctrl_is_mobile(c) ? 170000 : pjmedia_vid_bitctrl_tp_type(c) == 1 ? 450000 : 310000;
    pjmedia_vid_bandwidth_set_start_bitrate(c->bwe, start);
    adjust_bitrate_by_limit(c, 3, start);
    PJ_LOG(4, (THIS_FILE, "success init bitrate controller"));
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    // Clears what the first adjustment published, so the call report shows zeros until the next
    // change; the controller's own copy in bc stays.
    pw.fps = pw.kbps = pw.width = pw.height = 0;
    *out = c;
    return PJ_SUCCESS;
}

void pjmedia_vid_bitctrl_destroy(pjmedia_vid_bitctrl* c)
{
    if (!c)
        return;
    // The timer goes first, because its callback uses the controller deleted below.
    if (c->bi_timer_running && c->stream)
        c->stream->cancel_bi_timer();
    pjmedia_vid_bandwidth_destroy(c->bwe);
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    pw.fps = pw.kbps = pw.width = pw.height = 0;
    PJ_LOG(4, (THIS_FILE, "destory bitrate controller"));
    delete c;
}

// A zero leaves that value as it is, and all three zero do nothing. The values 255, 255 and 65535
// put size, frame rate and bitrate back to their defaults.
void pjmedia_vid_bitctrl_set_video_schema(pjmedia_vid_bitctrl* c, int res_id, int fps, int kbps)
{
    if (res_id == 0 && fps == 0 && kbps == 0)
        return;
    pj_uint32_t B = pjmedia_vid_bandwidth_current(c->bwe);
    if (fps == 255)
        c->fps_cur_max = c->fps_default_max;
    else if (fps != 0)
        c->fps_cur_max = pj_uint8_t(fps);
    if (kbps == 65535) {
        c->schema_max = c->level_max;
        c->cur_min = c->default_min;
    } else if (kbps != 0) {
        // Roughly undoes the deduction in adjust_bitrate_by_limit: 300 kbps becomes 388000, which
        // comes out there as 299000.
        B = 55000 + pj_uint32_t(kbps * 10 / 9) * 1000;
        c->schema_max = B;
        pj_uint32_t vmax = pjmedia_vid_bitctrl_valid_max(c);
        if (c->cur_min > vmax) {
            c->cur_min = vmax;
            pjmedia_vid_bitctrl_valid_min(c);
        }
    }
    if (res_id == 255) {
        c->want_w = c->cap_w;
        c->want_h = c->cap_h;
    } else if (res_id != 0) {
        pjmedia_resolution_id_to_size(res_id, &c->want_w, &c->want_h);
    }
    // Without an explicit bitrate, B is still the current estimate, so the estimator restarts from
    // where it was.
    pjmedia_vid_bandwidth_set_start_bitrate(c->bwe, B);
    adjust_bitrate_by_limit(c, 4, B);
}

// Once set, the peer's mode stays in force, and a later call only replaces its values.
void pjmedia_vid_bitctrl_set_remote_media_mode(pjmedia_vid_bitctrl* c, int economic, int quality)
{
    c->peer_mode_set = true;
    c->peer_quality = quality;
    c->peer_economic = economic;
    pjmedia_vid_bitctrl_update(c);
}

void pjmedia_vid_bitctrl_update(pjmedia_vid_bitctrl* c)
{
    adjust_bitrate_by_limit(c, 5, pjmedia_vid_bandwidth_current(c->bwe));
}

void pjmedia_vid_bitctrl_on_rx_report(pjmedia_vid_bitctrl* c, pj_uint32_t ssrc, pj_uint8_t fraction, unsigned rtt,
                                      unsigned jitter, pj_uint32_t ext_seq, pj_uint32_t)
{
    std::lock_guard<std::recursive_mutex> g(c->bc.lock);
    auto it = c->bc.last_ext_seq.find(ssrc);
    // The unsigned difference survives a wrap of the sequence number: from 0xFFFFFFFE to 3 is 5
    // packets. The first report of an SSRC counts as 0, having nothing to compare with.
    int packets = it == c->bc.last_ext_seq.end() ? 0 : int(ext_seq - it->second);
    c->bc.last_ext_seq[ssrc] = ext_seq;
    c->last_report_ms = c->clock->now_ms();
    c->has_report = true;
    // The first report announces both modes and starts the call-report timer. Storing the values
    // as last seen keeps valid_is_economic and valid_is_strategy from announcing them again.
    if (!c->first_report) {
        c->first_report = true;
        int e = c->cb.on_query_economic ? c->cb.on_query_economic() : 0;
        int s = c->cb.on_query_strategy();
        c->last_economic = e;
        c->last_strategy = s;
        if (c->stream) {
            c->stream->announce_economic(e);
            c->stream->announce_quality(s);
        }
        PJ_LOG(3, (THIS_FILE, "[send_out_mode] economic(%d) strategy(%d)\n", e, s));
        pj_int64_t period = c->cb.on_query_bi_period ? c->cb.on_query_bi_period() : 10000;
        c->bi_timer_running = c->stream && c->stream->schedule_bi_timer(period);
        if (!c->bi_timer_running)
            PJ_LOG(1, (THIS_FILE, "[bitrate_control] [video] failed to startup bi timer"));
    }
    if (c->report_count < 0) {
        c->report_count = 0;
        c->mean_fraction = 0;
    }
    ++c->report_count;
    c->mean_fraction += (double(fraction) - c->mean_fraction) / c->report_count;
    c->max_rtt = std::max(c->max_rtt, pj_int32_t(rtt));

    if (c->stream) {
        // Counts the audio records with heavy loss (81 and up), moderate loss (26 to 80), very
        // long round trips (over 2500 ms) and long ones (over 1000 ms).
        int counts[4] = {0, 0, 0, 0};
        for (unsigned i = 0; i < 8; ++i) {
            int fl = 0, r = 0;
            c->stream->audio_info(i, &fl, &r);
            counts[0] += fl >= 81;
            counts[1] += fl >= 26 && fl <= 80;
            counts[2] += r >= 2501;
            counts[3] += r >= 1001 && r <= 2500;
        }
        // The stored counts start at -1, so the first report always counts as a change.
        if (!std::equal(counts, counts + 4, c->audio_counts)) {
            std::copy(counts, counts + 4, c->audio_counts);
            ++c->audio_changes;
            pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
            // Three heavy records of one kind make level 2; on a mobile network two very long
            // round trips are enough.
            if (counts[0] >= 3 || counts[2] >= 3 || (pjmedia_vid_bitctrl_is_mobile(c) && counts[2] == 2))
                pw.audio_level = 2;
            else if (counts[1] >= 4 || counts[3] >= 4)
                pw.audio_level = 1;
            else
                pw.audio_level = 0;
            // Set whenever a count changes, even if the level stays the same.
            pw.audio_changed = true;
            PJ_LOG(2, (THIS_FILE, "[audio-info] audio_info_bad_in_video: %d", pw.audio_level.load()));
        }
    }
    pj_uint8_t f = fraction;
    pj_uint32_t bps = 0;
    int reason = pjmedia_vid_bandwidth_update(c->bwe, packets, rtt, jitter, &f, &bps);
    adjust_bitrate_by_limit(c, reason, bps);
}

// Does nothing before the first report. Later, once reports are more than five seconds overdue,
// every tick asks the estimator again, because last_report_ms moves only when a report arrives.
void pjmedia_vid_bitctrl_on_tick(pjmedia_vid_bitctrl* c)
{
    if (!c->has_report)
        return;
    pj_int64_t now = c->clock->now_ms();
    pj_int64_t since = now - c->last_report_ms;
    if (since <= 5000)
        return;
    pj_uint32_t bps = 0;
    int reason = pjmedia_vid_bandwidth_missing_reports(c->bwe, &bps);
    adjust_bitrate_by_limit(c, reason, bps);
    PJ_LOG(4, (THIS_FILE, "[ulvo rtcp interval] Haven't received RTCP for %u ms(last:%llu, now:%llu). New params: kbps = %u, fps = %d\n",
               unsigned(since), (unsigned long long)c->last_report_ms * 1000000ULL,
               (unsigned long long)now * 1000000ULL, bps / 1000, int(c->bc.fps)));
}

void pjmedia_vid_bitctrl_on_bi_timer(pjmedia_vid_bitctrl* c)
{
    EngineSdkVideoBiInfo s{};
    if (c->stream)
        c->stream->fill_bi_info(&s);
    pjmedia_vid_bitctrl_globals& pw = pjmedia_vid_bitctrl_process();
    // Filled in after the stream's part, so the controller's applied values replace anything the
    // stream put in these fields.
    s.applied_fps = pw.fps;
    s.applied_kbps = pw.kbps;
    s.applied_width = pw.width;
    s.applied_height = pw.height;
    s.bwe_state = c->bwe->state;
    s.bwe_hold = c->bwe->hold ? 1 : 0;
    if (c->cb.on_bi_info)
        c->cb.on_bi_info(c->stream ? c->stream->call_id() : 0, s);
    // The timer is scheduled again on every run, so a changed period takes effect from the next
    // one.
    pj_int64_t period = c->cb.on_query_bi_period ? c->cb.on_query_bi_period() : 10000;
    if (!c->stream || !c->stream->schedule_bi_timer(period))
        PJ_LOG(1, (THIS_FILE, "[bitrate_control] [video] failed to re-schedule bi timer"));
}

// An output is left untouched when its value is zero, so the caller must set a default first. Loss
// is on the 0 to 255 scale and cut to a whole number: a mean of 12.7 gives 12, and 0.8 writes
// nothing.
void pjmedia_vid_bitctrl_get_bi_info(pjmedia_vid_bitctrl* c, int* delay, float* loss, float* bitrate)
{
    if (delay && c->max_rtt)
        *delay = c->max_rtt;
    if (loss && int(c->mean_fraction))
        *loss = float(int(c->mean_fraction));
    if (bitrate && int(c->mean_rx_kbps))
        *bitrate = float(int(c->mean_rx_kbps));
    PJ_LOG(3, (THIS_FILE, "[bitrate_control_module] BICall-video: delay(%d), loss(%.2f), bitrate(%.2f)\n", c->max_rtt,
               c->mean_fraction, c->mean_rx_kbps));
}

void pjmedia_vid_bitctrl_set_log_enable(bool on) { pjmedia_vid_bitctrl_process().log_enabled = on; }

// Can also announce a changed strategy, since it goes through valid_is_strategy.
bool pjmedia_vid_bitctrl_strategy_is_1(pjmedia_vid_bitctrl* c) { return valid_is_strategy(c) == 1; }

// ---- REMB ----

pj_status_t pjmedia_vid_remb_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                                    pjmedia_vid_remb** out,
                                    std::unique_ptr<pjmedia_vid_remote_estimator>* estimator)
{
    if (!out)
        return PJ_EINVAL;
    auto* remb = new pjmedia_vid_remb;
    if (estimator) {
        auto record = std::make_unique<pjmedia_vid_remote_estimator>();
        // The callback holds the object, clock and stream without owning them, so it must not run
        // after any of them is gone.
        record->on_estimate = [remb, &clock, stream](pj_uint32_t ssrc, pj_uint32_t bps) {
            pjmedia_vid_remb_estimate(remb, clock, stream, ssrc, bps);
        };
        *estimator = std::move(record);
    }
    *out = remb;
    return PJ_SUCCESS;
}

// Stores the estimate with its time, but what goes to the callback is the jitter buffer's measured
// rate; bps is only kept and logged. The callback runs under the lock, which is recursive, so it
// may call back in on the same thread.
void pjmedia_vid_remb_estimate(pjmedia_vid_remb* remb, pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                               pj_uint32_t ssrc, pj_uint32_t bps)
{
    std::lock_guard<std::recursive_mutex> g(remb->lock);
    remb->estimates[ssrc] = {clock.now_ms(), bps};
    if (!remb->on_rx_bitrate) {
        PJ_LOG(4, ("remb", "Local CallBack Interface NULL!!"));
        return;
    }
    unsigned r = stream ? stream->jbuf_rx_kbps() : 0;
    if (r) {
        remb->on_rx_bitrate(r);
        PJ_LOG(4, ("remb", "Local CallBack Br[%u] Oringin[%u] End", r, bps / 1000));
    }
}

void pjmedia_vid_remb_destroy(pjmedia_vid_remb* remb)
{
    if (!remb)
        return;
    {
        // The inner block releases the lock before the delete destroys the mutex.
        std::lock_guard<std::recursive_mutex> g(remb->lock);
        remb->estimates.clear();
    }
    delete remb;
}
