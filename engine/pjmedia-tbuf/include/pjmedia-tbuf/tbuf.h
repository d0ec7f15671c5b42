#pragma once
// Paced sending of video RTP packets: a queue of 6000 packets drained by one thread "tbuf_thread"
// at a rate derived from the bitrate controller's band, at least 10 ms apart, through the
// transport's op-key send; a send that completes later is waited for on the op key. A queue worth
// more than 2 s at the band (after the first 10 s) is flushed and a key frame requested. Small jobs
// (key-frame requests, timer events) run on the same thread, which also drains a queue of audio
// packets. Tests drive one pass at a time with pjmedia_tbuf_run_once and a manual clock.
#include "pjlib/ioqueue.h"
#include "pjlib/os.h"
#include "pjmedia-bitrate/bitrate.h"
#include "pjmedia/engine_clock.h"
#include "pjmedia/rtcp.h"
#include "pjmedia/transport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr unsigned PJMEDIA_TBUF_SLOTS = 6000;
inline constexpr unsigned PJMEDIA_TBUF_SLOT_HDR = 200;
inline constexpr unsigned PJMEDIA_TBUF_MAX_PKT = 1500;

namespace pjm {
// A counting semaphore with a maximum count.
class semaphore {
public:
    explicit semaphore(unsigned initial, unsigned max) : count_(initial), max_(max) {}
    void post();
    void wait();
    // Waits at most ms; false on timeout.
    bool wait_for_ms(unsigned ms);

private:
    std::mutex m_;
    std::condition_variable cv_;
    unsigned count_, max_;
};
} // namespace pjm

// The send operation key: the I/O queue's key, a marker, the completion callback, the bytes
// completed and a semaphore "tbufsem %p" (initial 0, maximum 1) posted by the completion.
struct op_key {
    pj_ioqueue_op_key_t key;
    int marker = 1;
    void (*callback)(pj_ioqueue_op_key_t* key, pj_ssize_t bytes) = nullptr;
    std::atomic<pj_ssize_t> bytes{0};
    pjm::semaphore sem{0, 1};
    char sem_name[32] = {};
};

op_key* op_key_create();
void op_key_destroy(op_key* key);
// The completion: stores the byte count and posts the semaphore when the marker is 1.
void op_key_on_complete(pj_ioqueue_op_key_t* key, pj_ssize_t bytes);

// The timers of the buffer (the endpoint's timer heap): the stream calls pjmedia_tbuf_on_timer when
// one fires, on the timer thread.
enum pjmedia_tbuf_timer_id { PJMEDIA_TBUF_TIMER_PACING = 1, PJMEDIA_TBUF_TIMER_PROBE = 2 };
class pjmedia_tbuf_timers {
public:
    virtual ~pjmedia_tbuf_timers() = default;
    virtual bool schedule(int id, unsigned delay_ms) = 0;
    virtual void cancel(int id) = 0;
};

struct pjmedia_tbuf;

// Timers on a thread of their own ("tbuf_timer"): a due timer calls pjmedia_tbuf_on_timer on the buffer
// bound to it. stop() joins the thread; a timer scheduled after it is refused. The buffer is bound after
// its creation and the timers are stopped before it is destroyed.
class pjmedia_tbuf_thread_timers final : public pjmedia_tbuf_timers {
public:
    explicit pjmedia_tbuf_thread_timers(pjm::engine_clock& clock) : clock_(clock) {}
    ~pjmedia_tbuf_thread_timers() override { stop(); }
    void bind(pjmedia_tbuf* tb);
    bool schedule(int id, unsigned delay_ms) override;
    void cancel(int id) override;
    void stop();

private:
    void run();
    pjm::engine_clock& clock_;
    std::mutex m_;
    std::condition_variable cv_;
    pjmedia_tbuf* tb_ = nullptr;
    pj_int64_t due_ms_[3] = {-1, -1, -1};  // by timer id; -1: not scheduled
    bool stop_ = false;
    std::thread thread_;
};

// What the buffer reaches of its video stream.
struct pjmedia_tbuf_links {
    pjmedia_transport** tp = nullptr;          // the stream's transport field
    // Runs its argument under the stream's lock that guards *tp and *rtcp (its RTCP lock): the thread reads
    // the transport and books the RTCP sender counters through it. Without it they are used unlocked.
    std::function<void(const std::function<void()>&)> locked;
    unsigned* tx_fail = nullptr;               // the stream's transmit-failure counter
    const std::atomic<bool>* enc_paused = nullptr;
    pjmedia_rtcp_session* rtcp = nullptr;
    // Optional: the first sequence number of the current picture takes the encoding header's number.
    pj_uint16_t* first_seq = nullptr;          // first sequence number of the current picture
    const pj_uint16_t* enc_seq = nullptr;      // the encoding header's sequence number
    const pj_uint32_t* enc_ts = nullptr;       // ... and timestamp
    pjmedia_vid_bitctrl* bitctrl = nullptr;    // band and lowering after a pending send
    std::function<bool()> lower_on_pending;    // whether a pending send must lower the estimate
    std::function<void()> send_fir;            // the stream builds and sends a full intra request
    pjmedia_transport** audio_tp = nullptr;    // the call's audio transport, under gb_au_tp_lock
};

struct pjmedia_tbuf_record {
    pj_uint16_t seq = 0;
    unsigned len = 0;
    pj_uint16_t nal = 65535;
    bool parity = false;  // a RED packet carrying FEC parity: its own sequence, not booked as media
    pj_uint32_t ts = 0;
    pj_int64_t enq_ms = 0;
};

struct pjmedia_tbuf_stats {
    unsigned video_errors = 0, audio_errors = 0, busy = 0, flushes = 0, unpaced = 0, peek_failures = 0,
             fetch_failures = 0, sends = 0, empty_fetches = 0, missing_links = 0, empty_pictures = 0,
             pacing_waits = 0, credit_overflows = 0, audio_sent = 0, pending = 0, late_probes = 0;
};

struct pjmedia_tbuf {
    pjm::engine_clock* clock = nullptr;
    pjmedia_tbuf_links links;
    pjmedia_tbuf_timers* timers = nullptr;

    std::mutex mutex;                  // "tbuf_mutex": the queue, the records, the counts
    pjm::semaphore thread_sem{0, 1};   // "tbuf_thread_sem"
    std::mutex msg_lock;               // "tbuf_msg_list_lock"
    std::mutex audio_lock;             // "tbuf_audio_list_lock"

    std::vector<pj_uint8_t> slots;     // 6000 x (200 + 1500)
    std::vector<unsigned> slot_len;
    std::vector<pjmedia_tbuf_record> records;
    unsigned write = 0, read = 0, queued = 0;
    pj_uint64_t queued_bytes = 0;

    std::deque<std::function<void()>> jobs;
    std::deque<std::vector<pj_uint8_t>> audio;

    // pacing
    pj_int64_t last_send_ms = 0;
    pj_int64_t credit_ms = 0;
    bool wait_pending = false;
    pj_int64_t wait_ms = 0, wait_start_ms = 0, max_wait_ms = 0, max_timer_late_ms = 0;
    bool pacing_timer_ever = false;
    // latency probe
    bool probe_pending = false;
    pj_int64_t probe_start_ms = 0;
    unsigned probe_samples = 0;
    pj_int64_t probe_sum = 0, probe_avg = 0, probe_max = 0;
    pj_int64_t expected_latency = 5;
    // rate and flush
    bool first_send_done = false;
    pj_int64_t window_start_ms = 0;
    int first_band = 0;
    pj_uint64_t total_bytes = 0;
    unsigned pic_bytes = 0, pic_packets = 0;
    pj_uint32_t pic_ts = 0;
    bool pic_first = true;
    pj_int64_t rate_start_ms = 0;
    pj_uint64_t rate_bytes = 0;
    unsigned rate_kbps = 0;
    // waiting on the op key
    std::atomic<bool> waiting{false};
    pj_int64_t wait_total = 0, wait_min = -1, wait_max = 0;
    pj_int64_t created_ms = 0;

    pjmedia_tbuf_stats stats;
    std::atomic<bool> quit{false};
    std::atomic<bool> exit{false};
    pj_thread_t* thread = nullptr;
    op_key* key = nullptr;
};

// Creates the buffer; with start_thread the thread "tbuf_thread" runs the passes, otherwise the
// caller drives them with pjmedia_tbuf_run_once. 1 when the thread cannot start.
pj_status_t pjmedia_tbuf_create(pjm::engine_clock& clock, const pjmedia_tbuf_links& links,
                                pjmedia_tbuf_timers* timers, bool start_thread, pjmedia_tbuf** out);
pj_status_t pjmedia_tbuf_destroy(pjmedia_tbuf** holder);
// 0 queued, 1 refused (paused, quitting, too long, unreadable, queue full).
int pjmedia_tbuf_put(pjmedia_tbuf* tb, const pj_uint8_t* pkt, unsigned len);
int pjmedia_tbuf_put_audio(pjmedia_tbuf* tb, const pj_uint8_t* pkt, unsigned len);
int pjmedia_tbuf_post_keyframe_request(pjmedia_tbuf* tb);
void pjmedia_tbuf_get_stat(pjmedia_tbuf* tb, unsigned* send_kbps, unsigned* queued, unsigned* third);
// One pass of the thread (everything after its wake-up).
void pjmedia_tbuf_run_once(pjmedia_tbuf* tb);
// A timer of the buffer fired (timer thread): appends its job and wakes the thread.
void pjmedia_tbuf_on_timer(pjmedia_tbuf* tb, int id);
