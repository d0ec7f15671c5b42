#include "pjmedia-tbuf/tbuf.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"
#include "pjmedia/vid_enc_param.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#define THIS_FILE "send_buf_transmit"

// ---- semaphore ----

namespace pjm {
void semaphore::post()
{
    std::lock_guard<std::mutex> g(m_);
    if (count_ < max_)
        ++count_;
    cv_.notify_one();
}

void semaphore::wait()
{
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return count_ > 0; });
    --count_;
}

bool semaphore::wait_for_ms(unsigned ms)
{
    std::unique_lock<std::mutex> g(m_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}
} // namespace pjm

// ---- op key ----

op_key* op_key_create()
{
    auto* k = new op_key;
    pj_ioqueue_op_key_init(&k->key, sizeof(k->key));
    k->key.user_data = k;
    k->key.on_complete = &op_key_on_complete;
    k->callback = &op_key_on_complete;
    std::snprintf(k->sem_name, sizeof(k->sem_name), "tbufsem %p", static_cast<void*>(k));
    return k;
}

void op_key_destroy(op_key* k) { delete k; }

void op_key_on_complete(pj_ioqueue_op_key_t* key, pj_ssize_t bytes)
{
    auto* k = static_cast<op_key*>(key->user_data);
    if (!k)
        return;
    k->bytes = bytes;
    if (k->marker == 1)
        k->sem.post();
}

namespace {

// Op keys of destroyed buffers stay alive for 5 s: a completion arriving late still finds its key.
struct retired_key {
    pj_int64_t at_ms;
    op_key* key;
};
std::mutex g_retired_lock;
struct retired_list : std::vector<retired_key> {
    ~retired_list()
    {
        for (retired_key& r : *this)
            op_key_destroy(r.key);
    }
};
retired_list g_retired;

void purge_retired(pj_int64_t now)
{
    std::lock_guard<std::mutex> g(g_retired_lock);
    for (auto it = g_retired.begin(); it != g_retired.end();) {
        if (now - it->at_ms >= 5000) {
            op_key_destroy(it->key);
            it = g_retired.erase(it);
        } else {
            ++it;
        }
    }
}

// The call layer's lock around sends through the audio transport.
std::mutex& gb_au_tp_lock()
{
    static std::mutex m;
    return m;
}

pj_uint8_t* slot_pkt(pjmedia_tbuf* tb, unsigned i)
{
    return &tb->slots[size_t(i) * (PJMEDIA_TBUF_SLOT_HDR + PJMEDIA_TBUF_MAX_PKT) + PJMEDIA_TBUF_SLOT_HDR];
}

int band_kbps()
{
    int band = 0;
    get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, &band);
    return band == 0 ? 150 : band;
}

void wait_on_key(pjmedia_tbuf* tb)
{
    pj_int64_t start = tb->clock->now_ms();
    tb->waiting = true;
    tb->key->sem.wait();
    tb->waiting = false;
    pj_int64_t w = tb->clock->now_ms() - start;
    tb->wait_total += w;
    tb->wait_min = tb->wait_min < 0 ? w : std::min(tb->wait_min, w);
    tb->wait_max = std::max(tb->wait_max, w);
}

void after_pending(pjmedia_tbuf* tb)
{
    unsigned band = tb->links.bitctrl ? pjmedia_vid_bandwidth_current(tb->links.bitctrl->bwe) / 1000 : 0;
    PJ_LOG(3, (THIS_FILE, "send video pending current band:%u", band));
    if (tb->links.bitctrl && tb->links.lower_on_pending && tb->links.lower_on_pending())
        pjmedia_vid_bandwidth_force_low(tb->links.bitctrl);
    ++tb->stats.pending;
    wait_on_key(tb);
}

void send_audio(pjmedia_tbuf* tb)
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> g(tb->audio_lock);
        while (!tb->audio.empty()) {
            ++tb->stats.audio_sent;
            pj_status_t st;
            {
                std::lock_guard<std::mutex> a(gb_au_tp_lock());
                pjmedia_transport* tp = tb->links.audio_tp ? *tb->links.audio_tp : nullptr;
                if (!tp) {
                    tb->audio.pop_front();  // no audio transport: dropped
                    continue;
                }
                st = tp->send_rtp_with_opkey(tb->key, tb->audio.front().data(), tb->audio.front().size());
            }
            if (st == PJ_EBUSY) {
                ++tb->stats.busy;
                stopped = true;
                break;
            }
            if (st != PJ_SUCCESS && st != PJ_EPENDING) {
                ++tb->stats.audio_errors;
                stopped = true;
                break;
            }
            tb->audio.pop_front();
            if (st == PJ_EPENDING)
                after_pending(tb);
        }
    }
    if (stopped && !tb->wait_pending) {
        tb->wait_pending = true;
        if (!tb->pacing_timer_ever && tb->timers) {
            tb->wait_ms = 1;
            tb->wait_start_ms = tb->clock->now_ms();
            tb->pacing_timer_ever = tb->timers->schedule(PJMEDIA_TBUF_TIMER_PACING, 1);
        }
    }
}

void run_jobs(pjmedia_tbuf* tb)
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> g(tb->msg_lock);
            if (tb->jobs.empty())
                return;
            job = std::move(tb->jobs.front());
            tb->jobs.pop_front();
        }
        if (!tb->quit)
            job();
    }
}

void post_job(pjmedia_tbuf* tb, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g(tb->msg_lock);
        tb->jobs.push_back(std::move(job));
    }
    tb->thread_sem.post();
}

bool links_complete(const pjmedia_tbuf_links& l)
{
    return l.tp && l.tx_fail && l.rtcp && (!l.first_seq || l.enc_seq);
}

void under_stream_lock(pjmedia_tbuf* tb, const std::function<void()>& fn)
{
    if (tb->links.locked)
        tb->links.locked(fn);
    else
        fn();
}

void rate_window(pjmedia_tbuf* tb)
{
    pj_int64_t now = tb->clock->now_ms();
    pj_int64_t el = now - tb->rate_start_ms;
    if (el >= 1000) {
        tb->rate_kbps = unsigned(tb->rate_bytes * 8 / pj_uint64_t(el));
        tb->rate_bytes = 0;
        tb->rate_start_ms = now;
    }
}

int thread_proc(void* arg)
{
    auto* tb = static_cast<pjmedia_tbuf*>(arg);
    PJ_LOG(4, (THIS_FILE, "Enter_tbuf_proc: VideoErr:%u  AudioErr:%u  opkey_empty:%d", tb->stats.video_errors,
               tb->stats.audio_errors, tb->key ? 0 : 1));
    while (!tb->exit) {
        tb->thread_sem.wait();
        if (tb->exit)
            break;
        pjmedia_tbuf_run_once(tb);
    }
    return 0;
}

} // namespace

pj_status_t pjmedia_tbuf_create(pjm::engine_clock& clock, const pjmedia_tbuf_links& links,
                                pjmedia_tbuf_timers* timers, bool start_thread, pjmedia_tbuf** out)
{
    if (!out)
        return PJ_EINVAL;
    purge_retired(clock.now_ms());
    auto* tb = new pjmedia_tbuf;
    tb->clock = &clock;
    tb->links = links;
    tb->timers = timers;
    tb->slots.assign(size_t(PJMEDIA_TBUF_SLOTS) * (PJMEDIA_TBUF_SLOT_HDR + PJMEDIA_TBUF_MAX_PKT), 0);
    tb->slot_len.assign(PJMEDIA_TBUF_SLOTS, 0);
    tb->records.assign(PJMEDIA_TBUF_SLOTS, pjmedia_tbuf_record{});
    tb->key = op_key_create();
    tb->created_ms = clock.now_ms();
    tb->rate_start_ms = tb->created_ms;
    if (start_thread &&
        pj_thread_create(nullptr, "tbuf_thread", &thread_proc, tb, 0, 0, &tb->thread) != PJ_SUCCESS) {
        op_key_destroy(tb->key);
        delete tb;
        return 1;
    }
    *out = tb;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_tbuf_destroy(pjmedia_tbuf** holder)
{
    if (!holder || !*holder)
        return PJ_EINVAL;
    pjmedia_tbuf* tb = *holder;
    tb->key->sem.post();  // a sender waiting on the key wakes
    if (tb->timers) {
        tb->timers->cancel(PJMEDIA_TBUF_TIMER_PACING);
        tb->timers->cancel(PJMEDIA_TBUF_TIMER_PROBE);
    }
    tb->quit = true;
    {
        std::lock_guard<std::mutex> g(tb->msg_lock);
        if (!tb->jobs.empty())
            PJ_LOG(3, (THIS_FILE, "TBUFFER  msessage list is not empty"));
    }
    tb->exit = true;
    tb->thread_sem.post();
    if (tb->thread) {
        pj_thread_join(tb->thread);
        pj_thread_destroy(tb->thread);
    }
    {
        std::lock_guard<std::mutex> g(g_retired_lock);
        g_retired.push_back({tb->clock->now_ms(), tb->key});
    }
    delete tb;
    *holder = nullptr;
    return PJ_SUCCESS;
}

int pjmedia_tbuf_put(pjmedia_tbuf* tb, const pj_uint8_t* pkt, unsigned len)
{
    if (!tb || tb->quit || (tb->links.enc_paused && *tb->links.enc_paused) || !pkt || len > PJMEDIA_TBUF_MAX_PKT)
        return 1;
    pjmedia_rtp_hdr hdr;
    unsigned hl = 0, plen = 0;
    const pj_uint8_t* payload = nullptr;
    if (pjmedia_rtp_decode_rtp(nullptr, pkt, len, &hdr, &hl, &payload, &plen, nullptr) != PJ_SUCCESS)
        return 1;
    {
        std::lock_guard<std::mutex> g(tb->mutex);
        if (tb->queued >= PJMEDIA_TBUF_SLOTS)
            return 1;  // full: refused rather than overwriting queued packets
        PJ_LOG(5, (THIS_FILE, "decoded_pkg seq %u ts %u", unsigned(hdr.seq), hdr.ts));
        pjmedia_tbuf_record& r = tb->records[tb->write];
        r.seq = hdr.seq;
        r.len = len;
        unsigned nal_at = hdr.pt == 100 ? 1 : 0;
        r.nal = plen > nal_at ? pj_uint16_t(payload[nal_at] & 0x1f) : 65535;
        r.parity = hdr.pt == 100 && plen > 0 && (payload[0] & 0x7f) == 127;
        r.ts = hdr.ts;
        r.enq_ms = tb->clock->now_ms();
        std::memcpy(slot_pkt(tb, tb->write), pkt, len);
        tb->slot_len[tb->write] = len;
        tb->write = (tb->write + 1) % PJMEDIA_TBUF_SLOTS;
        ++tb->queued;
        tb->queued_bytes += len;
    }
    tb->thread_sem.post();
    return 0;
}

int pjmedia_tbuf_put_audio(pjmedia_tbuf* tb, const pj_uint8_t* pkt, unsigned len)
{
    if (!tb || tb->quit || !pkt || len > PJMEDIA_TBUF_MAX_PKT)
        return 1;
    {
        std::lock_guard<std::mutex> g(tb->audio_lock);
        tb->audio.emplace_back(pkt, pkt + len);
    }
    tb->thread_sem.post();
    return 0;
}

int pjmedia_tbuf_post_keyframe_request(pjmedia_tbuf* tb)
{
    if (!tb || tb->quit)
        return 0;
    post_job(tb, [tb] {
        if (tb->links.send_fir)
            tb->links.send_fir();
    });
    return 0;
}

void pjmedia_tbuf_get_stat(pjmedia_tbuf* tb, unsigned* send_kbps, unsigned* queued, unsigned* third)
{
    std::lock_guard<std::mutex> g(tb->mutex);
    if (send_kbps)
        *send_kbps = tb->rate_kbps;
    if (queued)
        *queued = tb->queued;
    if (third)
        *third = 0;
}

void pjmedia_tbuf_on_timer(pjmedia_tbuf* tb, int id)
{
    pj_int64_t fired = tb->clock->now_ms();
    if (id == PJMEDIA_TBUF_TIMER_PACING) {
        post_job(tb, [tb, fired] {
            pj_int64_t late = fired - tb->wait_start_ms - tb->wait_ms;
            tb->max_timer_late_ms = std::max(tb->max_timer_late_ms, late);
            tb->wait_pending = false;
        });
    } else if (id == PJMEDIA_TBUF_TIMER_PROBE) {
        post_job(tb, [tb] {
            pj_int64_t late = tb->clock->now_ms() - tb->probe_start_ms;
            tb->probe_sum += late;
            ++tb->probe_samples;
            tb->probe_avg = tb->probe_sum / tb->probe_samples;
            tb->probe_max = std::max(tb->probe_max, late);
            tb->expected_latency = std::max<pj_int64_t>(1, (tb->probe_avg + tb->probe_max) / 2);
            if (late > tb->expected_latency)
                ++tb->stats.late_probes;
            tb->probe_pending = false;
        });
    }
}

namespace {

// Half a second after creation, and whenever the previous probe has come back, a 1 ms timer measures
// how late timers fire (the expected latency that the pacing credit allows for).
void start_latency_probe(pjmedia_tbuf* tb)
{
    pjm::engine_clock& clock = *tb->clock;
    if (!tb->quit && !tb->probe_pending && clock.now_ms() - tb->created_ms > 500 && tb->timers) {
        tb->probe_start_ms = clock.now_ms();
        tb->probe_pending = tb->timers->schedule(PJMEDIA_TBUF_TIMER_PROBE, 1);
    }
}

// A queue that has been sending for over 10 s and would need over 2 s at the current band is
// dropped whole, and the encoder is asked for a key frame. Called with the queue locked; true when
// the queue was dropped (the lock is then released).
bool flush_hopeless_queue(pjmedia_tbuf* tb, int band, std::unique_lock<std::mutex>& lock)
{
    pjm::engine_clock& clock = *tb->clock;
    if (!tb->first_send_done || clock.now_ms() - tb->window_start_ms <= 10000 ||
        tb->queued_bytes * 8 / pj_uint64_t(band) <= 2000)
        return false;
    ++tb->stats.flushes;
    PJ_LOG(3, (THIS_FILE, "flush %u queued packets (%u bytes)", tb->queued, unsigned(tb->queued_bytes)));
    tb->read = tb->write;
    tb->queued = 0;
    tb->queued_bytes = 0;
    lock.unlock();
    pjmedia_vid_enc_request_keyframe(clock, true);
    return true;
}

// The pacing of one packet of LEN bytes at 1.5 times the band. While the first second of sending
// runs or the queue drains within 100 ms, a packet goes only when the time since the last send plus
// the saved credit covers its own time at that rate; otherwise the pacing timer is set for the rest
// and the result is true. A queue that takes longer to drain is sent unpaced. *ELAPSED (capped by
// the credit limit) and *NEEDED come back for the credit after the send.
bool must_wait(pjmedia_tbuf* tb, int band, unsigned len, pj_uint64_t queued_bytes, pj_int64_t* elapsed,
               pj_int64_t* needed)
{
    pj_int64_t R = band > 0 ? band * 15 / 10 : 225;
    pj_int64_t drain = pj_int64_t(queued_bytes * 8 / pj_uint64_t(R));
    pj_int64_t now = tb->clock->now_ms();
    pj_int64_t E = now - tb->last_send_ms;
    pj_int64_t N = std::max<pj_int64_t>(1, pj_int64_t(len) * 8 / R);
    bool wait = false;
    if (now - tb->window_start_ms <= 1000 || drain <= 100) {
        pj_int64_t P = 12000 / R;
        pj_int64_t C = std::max(2 * (P + 1), 2 * tb->expected_latency);
        if (C >= 31)
            C = P + 1 >= 31 ? P + 1 : 30;
        if (tb->credit_ms + E > C) {
            ++tb->stats.credit_overflows;
            tb->credit_ms = 0;
            E = C;
        }
        if (E + tb->credit_ms < N) {
            wait = true;
            if (!tb->wait_pending) {
                tb->wait_ms = N - E - tb->credit_ms;
                tb->max_wait_ms = std::max(tb->max_wait_ms, tb->wait_ms);
                tb->wait_start_ms = now;
                tb->wait_pending = true;
                if (tb->timers)
                    tb->pacing_timer_ever =
                        tb->timers->schedule(PJMEDIA_TBUF_TIMER_PACING, unsigned(tb->wait_ms)) || tb->pacing_timer_ever;
                ++tb->stats.pacing_waits;
            }
        }
    } else {
        ++tb->stats.unpaced;
    }
    *elapsed = E;
    *needed = N;
    return wait;
}

// Sends the queued packet in slot IDX (without the queue lock) and books it: the RTCP sender
// counters, the picture's size, the rate, and the pacing credit. False when this pass stops sending:
// an empty slot, missing links, an empty picture, a busy transport or a send error.
bool transmit_packet(pjmedia_tbuf* tb, unsigned idx, unsigned len, const pjmedia_tbuf_record& rec, pj_int64_t elapsed,
                     pj_int64_t needed)
{
    pjm::engine_clock& clock = *tb->clock;
    // Keep 10 ms between two video packets: wait out the rest before this send.
    pj_int64_t since = clock.now_ms() - tb->last_send_ms;
    if (since < 10)
        clock.sleep_ms(unsigned(10 - since));
    pj_int64_t stamp = clock.now_ms();
    const pj_uint8_t* pkt = slot_pkt(tb, idx);
    if (len == 0) {
        ++tb->stats.empty_fetches;
        ++tb->stats.video_errors;
        return false;
    }
    pjmedia_transport* tp = nullptr;
    if (links_complete(tb->links))
        under_stream_lock(tb, [&] { tp = *tb->links.tp; });
    if (!tp) {
        ++tb->stats.missing_links;
        return false;
    }
    // Picture tracking comes before the send, so that a packet that ends the pass is sent only once:
    // a new timestamp starts a new picture, and the encoder's sequence number marks its first packet.
    if (tb->pic_first) {
        tb->pic_first = false;
        tb->pic_ts = rec.ts;
    } else if (rec.ts != tb->pic_ts) {
        if (tb->pic_bytes == 0) {
            ++tb->stats.empty_pictures;
            tb->pic_ts = rec.ts;
            return false;
        }
        if (tb->links.first_seq)
            *tb->links.first_seq = *tb->links.enc_seq;
        tb->pic_ts = rec.ts;
        tb->pic_bytes = 0;
        tb->pic_packets = 0;
    }
    PJ_LOG(5, (THIS_FILE, "transmit seq = %u, ts=%u", unsigned(rec.seq), rec.ts));
    pj_status_t st = tp->send_rtp_with_opkey(tb->key, pkt, len);
    PJ_LOG(5, (THIS_FILE, "transmit status = %d, seq=%u", st, unsigned(rec.seq)));
    if (st != PJ_SUCCESS && st != PJ_EPENDING) {
        PJ_LOG(4, (THIS_FILE, "transmit failed,status = %d", st));
        if (++*tb->links.tx_fail >= 21)
            *tb->links.tx_fail = 0;
    }
    // A busy transport or a failed send ends the pass; the packet stays queued.
    if (st == PJ_EBUSY) {
        ++tb->stats.busy;
        return false;
    }
    if (st != PJ_SUCCESS && st != PJ_EPENDING) {
        ++tb->stats.video_errors;
        return false;
    }
    // The packet counts as sent: RTCP sender counters (payload after the 12-byte RTP header; parity
    // packets have a sequence of their own and are not media), the picture, the rate window and the totals.
    if (!rec.parity)
        under_stream_lock(tb, [&] { pjmedia_rtcp_tx_rtp(tb->links.rtcp, len - 12, rec.ts, rec.seq); });
    tb->pic_bytes += len - 12;
    ++tb->pic_packets;
    tb->rate_bytes += len;
    tb->total_bytes += len;
    ++tb->stats.sends;
    // The credit keeps the time the send did not use.
    tb->last_send_ms = stamp;
    tb->credit_ms = std::max<pj_int64_t>(0, tb->credit_ms + elapsed - needed);
    // A send the transport completes later is waited for before the next one.
    if (st == PJ_EPENDING)
        after_pending(tb);
    return true;
}

} // namespace

void pjmedia_tbuf_run_once(pjmedia_tbuf* tb)
{
    pjm::engine_clock& clock = *tb->clock;
    start_latency_probe(tb);
    run_jobs(tb);
    if (tb->quit)
        return;
    // Audio goes first, and nothing else goes while a pacing wait runs.
    send_audio(tb);
    if (tb->wait_pending) {
        rate_window(tb);
        return;
    }
    int band = band_kbps();
    std::unique_lock<std::mutex> lock(tb->mutex);
    if (!tb->first_send_done && tb->queued) {
        tb->first_send_done = true;
        tb->first_band = band;
        tb->window_start_ms = clock.now_ms();
    }
    if (flush_hopeless_queue(tb, band, lock)) {
        tb->wait_pending = false;
        rate_window(tb);
        return;
    }
    // The video queue drains in order while the encoder is not paused; audio goes between packets.
    while (!(tb->links.enc_paused && *tb->links.enc_paused) && tb->queued) {
        unsigned idx = tb->read;
        unsigned len = tb->slot_len[idx];
        const pjmedia_tbuf_record rec = tb->records[idx];
        PJ_LOG(5, (THIS_FILE, "available_tx_counter = %d,sleep ms = %d", int(tb->queued), pjmedia_vid_enc_sleep_interval()));
        pj_uint64_t queued_bytes = tb->queued_bytes;
        lock.unlock();

        pj_int64_t elapsed = 0;
        pj_int64_t needed = 0;
        if (must_wait(tb, band, len, queued_bytes, &elapsed, &needed)) {
            send_audio(tb);
            rate_window(tb);
            return;
        }
        if (!transmit_packet(tb, idx, len, rec, elapsed, needed))
            break;
        lock.lock();
        tb->read = (tb->read + 1) % PJMEDIA_TBUF_SLOTS;
        --tb->queued;
        tb->queued_bytes -= len;
        lock.unlock();
        send_audio(tb);
        lock.lock();
    }
    if (lock.owns_lock())
        lock.unlock();
    tb->wait_pending = false;
    rate_window(tb);
}

// ---- timers on their own thread ----

void pjmedia_tbuf_thread_timers::bind(pjmedia_tbuf* tb)
{
    std::lock_guard<std::mutex> g(m_);
    tb_ = tb;
}

bool pjmedia_tbuf_thread_timers::schedule(int id, unsigned delay_ms)
{
    if (id < PJMEDIA_TBUF_TIMER_PACING || id > PJMEDIA_TBUF_TIMER_PROBE)
        return false;
    std::lock_guard<std::mutex> g(m_);
    if (stop_)
        return false;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    due_ms_[id] = clock_.now_ms() + delay_ms;
    cv_.notify_one();
    return true;
}

void pjmedia_tbuf_thread_timers::cancel(int id)
{
    if (id < PJMEDIA_TBUF_TIMER_PACING || id > PJMEDIA_TBUF_TIMER_PROBE)
        return;
    std::lock_guard<std::mutex> g(m_);
    due_ms_[id] = -1;
}

void pjmedia_tbuf_thread_timers::stop()
{
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        cv_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

// Fires due timers outside the lock; a timer fired while stop() waits still finds its buffer alive, as the
// buffer is destroyed only after stop() returned.
void pjmedia_tbuf_thread_timers::run()
{
    std::unique_lock<std::mutex> g(m_);
    while (!stop_) {
        pj_int64_t next = -1;
        for (int id = PJMEDIA_TBUF_TIMER_PACING; id <= PJMEDIA_TBUF_TIMER_PROBE; ++id)
            if (due_ms_[id] >= 0 && (next < 0 || due_ms_[id] < next))
                next = due_ms_[id];
        const pj_int64_t now = clock_.now_ms();
        if (next < 0) {
            cv_.wait(g);
            continue;
        }
        if (next > now) {
            cv_.wait_for(g, std::chrono::milliseconds(next - now));
            continue;
        }
        for (int id = PJMEDIA_TBUF_TIMER_PACING; id <= PJMEDIA_TBUF_TIMER_PROBE; ++id) {
            if (due_ms_[id] < 0 || due_ms_[id] > now)
                continue;
            due_ms_[id] = -1;
            if (pjmedia_tbuf* tb = tb_) {
                g.unlock();
                pjmedia_tbuf_on_timer(tb, id);
                g.lock();
            }
        }
    }
}
