// Accessors of the call layer for the voice path, and the periodic audio statistics.
#include "pjsua/pjsua_export.h"

#include "pjsua_internal.h"
#include "pjsua_vid_int.h"

#include <pjlib/log.h>
#include <pjlib/timer.h>
#include <pjsip/sip_endpoint.h>

#include <atomic>
#include <mutex>

using pjsua_detail::CallMedia;

// Gives the voice path access to fields of calls and media lines, and measures and reports the
// audio quality of one call at a time. Packet sizes feed two meters, one per direction, and RTCP
// values are stored beside them; a timer on the SIP endpoint's heap gathers both, hands them to
// on_aud_bi_info and schedules itself again. The statistics share one process-wide record: the
// figures are atomics, while the timer entry, its pending count and the call id are guarded by a
// mutex. Start begins the cycle, stop ends it, and reset stops it and clears the figures.
pjsua_call* pjsua_export_get_call(CallMedia* call_med) { return call_med->call; }

// Accepts a null line or a line without a call and gives null for both; the plain accessors around
// it dereference their argument at once.
pjsip_inv_session* pjsua_export_get_call_handle(CallMedia* call_med)
{
    return call_med && call_med->call ? call_med->call->inv : nullptr;
}

pjmedia_transport* pjsua_export_get_media_transport(CallMedia* call_med) { return call_med->tp; }
pjmedia_stream* pjsua_export_get_media_stream(CallMedia* call_med) { return call_med->aud_stream; }
void* pjsua_export_get_aud_channel(pjsua_call* call) { return call->aud_channel; }
void pjsua_export_set_aud_channel(pjsua_call* call, void* channel) { call->aud_channel = channel; }
int pjsua_export_get_call_id(pjsua_call* call) { return call->index; }
unsigned pjsua_export_get_media_index(CallMedia* call_med) { return call_med->idx; }
bool pjsua_export_call_is_answerer(pjsua_call* call) { return call->role == PJSIP_ROLE_UAS; }
bool pjsua_export_call_media_ending(pjsua_call* call) { return call->med_stopping_for_good; }

void pjsua_export_post_network_indication(int level)
{
    // The callback is copied once, so the test and the call use the same one. With none set the
    // level is dropped and nothing is logged.
    if (auto cb = pjsua_detail::var().cfg.cb.on_network_indication) {
        cb(level);
        PJ_LOG(3, ("alt_pjsua_aud", "post network indication:%d from audio stream.", level));
    }
}

pjmedia_vid_stream* pjsua_export_find_vid_stream(pjsua_call* call)
{
    // A video line without a stream is passed over, so a later line can still supply one.
    for (const CallMedia& m : call->media)
        if (m.type == PJMEDIA_TYPE_VIDEO && m.vid_stream) return m.vid_stream;
    return nullptr;
}

namespace {

constexpr const char* kSender = "pjsua_internal_export";

// Two separate atomics: a reader running alongside a set may get the new delay with the old loss.
std::atomic<int> g_bi_max_delay{0}, g_bi_loss{0};

// One bit-rate meter: written by one thread, read by the timer.
struct meter {
    // In kbit/s. It changes only when a window closes or on reset, so it keeps its last value
    // while no packets arrive.
    std::atomic<unsigned> rate{0};
    std::atomic<pj_int64_t> window_start{0};
    std::atomic<unsigned> bytes{0};
    std::atomic<unsigned> packets{0};

    void reset()
    {
        rate = 0;
        window_start = 0;
        bytes = 0;
        packets = 0;
    }
    // From the eleventh packet of a window on, a window longer than a second gives the rate and starts anew.
    void add(unsigned n, pj_int64_t now_ms)
    {
        unsigned b = bytes += n;
        unsigned p = ++packets;
        if (p <= 10) return;
        pj_int64_t t = now_ms - window_start;
        if (t <= 1000) return;
        // Bytes times 8 over milliseconds is kbit/s: 20000 bytes in 2000 ms give 80. After a reset
        // window_start is 0, so t is the clock's full reading; when that is large, the eleventh
        // packet yields a rate near 0 and opens the first real window.
        rate = unsigned(pj_int64_t(b) * 8 / t);
        bytes = 0;
        packets = 0;
        window_start = now_ms;
    }
};

struct aud_stat {
    std::mutex mu;  // the timer entry and the remembered call
    pj_timer_entry entry{};
    int pending = 0;  // schedules of the entry not yet fired or cancelled (0 or 1)
    bool running = false;  // between start and stop
    pjsua_call_id call_id = PJSUA_INVALID_ID;
    std::atomic<pj_uint16_t> fraction_lost{0};
    std::atomic<pj_uint32_t> cumulative_lost{0}, ext_highest_seq{0}, jitter{0}, rtt_ms{0};
    meter tx, rx;
    std::atomic<pjm::engine_clock*> clock{nullptr};
    std::atomic<unsigned> period_ms{10000};
};

aud_stat& st()
{
    static aud_stat s;
    return s;
}

pj_int64_t now_ms()
{
    pjm::engine_clock* c = st().clock.load();
    return (c ? *c : pjm::system_clock()).now_ms();
}

// The caller holds mu. pending grows only when the heap took the entry, so a failed schedule
// leaves it unchanged. A period of 2500 ms becomes 2 s and 500 ms.
pj_status_t schedule_locked()
{
    pjsip_endpoint* endpt = pjsua_get_pjsip_endpt();
    if (!endpt) return PJ_EINVALIDOP;
    pj_time_val delay{long(st().period_ms / 1000), long(st().period_ms % 1000)};
    pj_status_t s = pjsip_endpt_schedule_timer(endpt, &st().entry, &delay);
    if (s == PJ_SUCCESS) ++st().pending;
    return s;
}

// Each value is read atomically but the set is not, so one report may mix two RTCP updates. The
// next firing is scheduled after the callback returns, so the callback's running time adds to the
// period.
void on_timer(pj_timer_heap_t*, pj_timer_entry*)
{
    aud_stat& s = st();
    pjsua_aud_bi_info info;
    info.fraction_lost = s.fraction_lost;
    info.cumulative_lost = s.cumulative_lost;
    info.ext_highest_seq = s.ext_highest_seq;
    info.jitter = s.jitter;
    info.rtt_ms = s.rtt_ms;
    info.send_kbps = s.tx.rate;
    info.recv_kbps = s.rx.rate;
    PJ_LOG(2, ("audio", "[bitrate_control] [audio] loss(%d) cumulateLoss(%d) rtt(%d) jitter(%d) | bps_recv(%d) bps_send(%d) \n",
               int(info.fraction_lost), int(info.cumulative_lost), int(info.rtt_ms), int(info.jitter),
               int(info.recv_kbps), int(info.send_kbps)));
    pjsua_call_id call;
    {
        // mu is released again before the application callback, because start and stop lock this
        // non-recursive mutex and could not be called from there otherwise.
        std::lock_guard lk(s.mu);
        --s.pending;
        call = s.call_id;
    }
    if (pjsua_detail::var().cfg.cb.on_aud_bi_info) pjsua_detail::var().cfg.cb.on_aud_bi_info(call, &info);
    std::lock_guard lk(s.mu);
    if (s.pending > 0 || !s.running) return;  // restarted or stopped meanwhile
    if (schedule_locked() != PJ_SUCCESS)
        PJ_LOG(1, ("audio", "[bitrate_control] [audio] failed to re-schedule bi timer"));
}

} // namespace

void pjsua_export_set_bi_audio_info(int max_delay_ms, int loss)
{
    g_bi_max_delay = max_delay_ms;
    g_bi_loss = loss;
    PJ_LOG(3, (kSender, "[BI-info-a] max-delay(%d), loss(%d)", max_delay_ms, loss));
}

void pjsua_export_get_bi_audio_info(int* max_delay_ms, int* loss)
{
    if (max_delay_ms) *max_delay_ms = g_bi_max_delay;
    if (loss) *loss = g_bi_loss;
}

// Events 1 to 3 go to on_call_channel_type and 5 to on_call_channel_end, whose result is returned.
// Another event, such as 4, or an unset callback gives call_id back unchanged.
int pjsua_export_call_indication(int call_id, int event)
{
    const pjsua_callback& cb = pjsua_detail::var().cfg.cb;
    if ((event == 1 || event == 2 || event == 3) && cb.on_call_channel_type) return cb.on_call_channel_type(call_id, event);
    if (event == 5 && cb.on_call_channel_end) return cb.on_call_channel_end(call_id);
    return call_id;
}

void pjsua_export_aud_stat_reset()
{
    // Stop locks mu itself, so it has to run before the lock below is taken.
    pjsua_export_aud_stat_stop();
    aud_stat& s = st();
    std::lock_guard lk(s.mu);
    s.call_id = PJSUA_INVALID_ID;
    s.fraction_lost = 0;
    s.cumulative_lost = s.ext_highest_seq = s.jitter = s.rtt_ms = 0;
    s.tx.reset();
    s.rx.reset();
}

namespace {
// Takes the entry off the heap when it is there.
void cancel_locked()
{
    pjsip_endpoint* endpt = pjsua_get_pjsip_endpt();
    // A cancel that removes nothing means the firing has already left the heap; pending then stays
    // 1 and on_timer takes it down.
    if (st().pending > 0 && endpt && pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(endpt), &st().entry) > 0)
        --st().pending;
}
} // namespace

pj_status_t pjsua_export_aud_stat_start(CallMedia* call_med)
{
    PJ_LOG(2, ("audio", "[bitrate_control] [audio] log thread created"));
    aud_stat& s = st();
    std::lock_guard lk(s.mu);
    cancel_locked();  // a restart, never a second schedule
    s.call_id = call_med && call_med->call ? call_med->call->index : PJSUA_INVALID_ID;
    if (!s.entry.cb) pj_timer_entry_init(&s.entry, 1, nullptr, &on_timer);  // set once: a firing may read it
    s.running = true;
    // pending is still 1 here when the cancel came too late for a firing under way. That firing
    // finds running set and schedules the next one, so a second schedule is not needed.
    pj_status_t r = s.pending > 0 ? PJ_SUCCESS : schedule_locked();
    if (r != PJ_SUCCESS) PJ_LOG(1, ("audio", "[bitrate_control] [audio] failed to startup bi timer"));
    return r;
}

// Does not wait for a firing under way: on_timer may still report once after this returns, but
// schedules nothing more unless start is called again.
void pjsua_export_aud_stat_stop()
{
    aud_stat& s = st();
    {
        std::lock_guard lk(s.mu);
        cancel_locked();
        s.running = false;
    }
    PJ_LOG(2, ("audio", "[bitrate_control] [audio] log thread destroy"));
}

void pjsua_export_aud_stat_set_rtcp(const pjsua_aud_stat_record& r)
{
    aud_stat& s = st();
    s.fraction_lost = r.fraction_lost;
    s.cumulative_lost = r.cumulative_lost;
    s.ext_highest_seq = r.ext_highest_seq;
    s.jitter = r.jitter;
    s.rtt_ms = r.rtt_ms;
}

void pjsua_export_aud_stat_add_tx(unsigned bytes) { st().tx.add(bytes, now_ms()); }
void pjsua_export_aud_stat_add_rx(unsigned bytes) { st().rx.add(bytes, now_ms()); }
unsigned pjsua_export_aud_stat_tx_kbps() { return st().tx.rate; }
unsigned pjsua_export_aud_stat_rx_kbps() { return st().rx.rate; }
// The pointer is borrowed, so the clock must live as long as it is set here; null brings back the
// system clock.
void pjsua_export_aud_stat_set_clock(pjm::engine_clock* clock) { st().clock = clock; }
// Zero is stored as 1, so the timer never re-arms without a delay. A firing already scheduled
// keeps its old delay.
void pjsua_export_aud_stat_set_period(unsigned ms) { st().period_ms = ms ? ms : 1; }
