#pragma once
// Bitrate control of the local video encoder. The send-side bandwidth estimator turns the peer's
// receiver reports (loss, round-trip time) into a bitrate; the controller limits it, derives frame
// rate and picture size, and publishes them in the encoder parameter store. REMB keeps the peer's
// receive estimates. Time comes from the injected engine clock; the stream is reached through
// pjmedia_vid_bitctrl_stream.
#include "pjmedia/engine_clock.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum pjmedia_net_type {
    nt_unknown = 0,
    nt_adsl = 1,
    nt_fddi = 2,
    nt_gprs = 3,
    nt_3gunicom = 4,
    nt_3gtelecomm = 5,
    nt_3gmobile = 6,
    nt_4gmobile = 7,
};

// Call-report sample: twenty-seven 32-bit fields in this order.
struct EngineSdkVideoBiInfo {
    pj_int32_t capture_fps, applied_fps, send_fps, recv_fps, render_fps;
    pj_int32_t applied_kbps, send_kbps, tbuf_kbps, jbuf_kbps, recv_kbps;
    pj_int32_t peer_fraction_lost, own_fraction_lost, rtt_ms, peer_jitter_ms, own_jitter_ms;
    pj_int32_t bwe_state, bwe_hold;
    pj_int32_t capture_width, applied_width, canvas_width, decoded_width, display_width;
    pj_int32_t capture_height, applied_height, canvas_height, decoded_height, display_height;
};

// Figures of the controller's status line that the stream, its ports, the decoder and the two
// buffers know (the controller adds its own applied values).
struct pjmedia_vid_bitctrl_status {
    unsigned capture_fps = 0;     // capture port frame rate
    int send_fps = 0;             // the stream's measured send frame rate
    int decoder_fps_x10 = 0;      // the decoder's frame-rate figure, in tenths
    int render_fps = 0;           // render port frame rate
    int send_kbps = 0;            // the stream's measured send bitrate
    int tbuf_kbps = 0;            // the transmit buffer's measured send rate
    int jbuf_kbps = 0;            // the jitter buffer's receive bitrate
    int decoder_figure2 = 0;      // the decoder's second and third statistics figures
    int decoder_figure3 = 0;
    int tbuf_queued = 0;          // packets queued in the transmit buffer
    int jbuf_size = 0;            // the jitter buffer's size (its receive bitrate's second figure)
    int peer_fraction_lost = 0;   // 0..255, from the peer's last report
    pj_int64_t rtt_us = 0;        // the RTCP session's round-trip time
    double peer_jitter_ms = 0;
    int own_fraction_lost = 0;    // as last reported to the peer
    double own_jitter_ms = 0;
};

// Queries answered by the call layer. The first four are required.
struct pjmedia_vid_bitctrl_cb {
    std::function<int()> on_query_strategy;
    std::function<int()> on_query_net_type;
    std::function<int()> on_query_transport_channel_type;
    std::function<bool()> on_query_adjust_resolution;
    std::function<int()> on_query_economic;
    std::function<pj_int64_t()> on_query_bi_period;
    std::function<void(int call_id, const EngineSdkVideoBiInfo& sample)> on_bi_info;
};

// What the controller needs from its video stream.
class pjmedia_vid_bitctrl_stream {
public:
    virtual ~pjmedia_vid_bitctrl_stream() = default;
    virtual int capture_fps() { return 0; }  // 0 without a capture port
    virtual void set_cap_target(unsigned width, unsigned height) { (void)width, (void)height; }
    virtual void on_send_bitrate(unsigned kbps) { (void)kbps; }
    virtual void announce_economic(int on) { (void)on; }
    virtual void announce_quality(int quality) { (void)quality; }
    // The audio path's ring of eight records: fraction lost (0..255) and round-trip time (ms).
    virtual void audio_info(unsigned index, int* fraction_lost, int* rtt_ms)
    {
        (void)index;
        *fraction_lost = 0;
        *rtt_ms = 0;
    }
    // The call-report timer: scheduled period_ms ahead; the stream calls
    // pjmedia_vid_bitctrl_on_bi_timer when it fires.
    virtual bool schedule_bi_timer(pj_int64_t period_ms) { (void)period_ms; return true; }
    virtual void cancel_bi_timer() {}
    // Fields of the call-report sample that the stream and its ports know.
    virtual void fill_bi_info(EngineSdkVideoBiInfo* sample) { (void)sample; }
    virtual unsigned jbuf_rx_kbps() { return 0; }
    virtual void status_figures(pjmedia_vid_bitctrl_status* figures) { (void)figures; }
    virtual int call_id() { return 0; }
};

struct pjmedia_vid_bitctrl;

struct bwe_history_entry {
    pj_uint8_t fraction = 0;
    unsigned rtt = 0;
    pj_int64_t time_ms = 0;
    pj_uint32_t bitrate = 0;
    bool peak_used = false;
    pj_uint8_t action = 3;  // 3 added, 2 decreased, 1 increased, 0 looked at
};

struct pjmedia_vid_bandwidth {
    pjmedia_vid_bitctrl* ctrl = nullptr;
    pjm::engine_clock* clock = nullptr;
    pj_int32_t acc_lost_q8 = 0;
    pj_int32_t acc_expected = 0;
    pj_uint32_t bitrate = 0;
    pj_uint32_t highest = 0;
    pj_uint32_t min = 0;
    pj_uint32_t max = 1000000000;
    pj_uint8_t last_fraction = 0;
    pj_uint16_t last_rtt = 0;
    std::deque<bwe_history_entry> hist;  // oldest first, at most 32
    pj_int64_t last_change_ms = 0;
    pj_uint32_t knee = 400000;
    unsigned loss_thr = 5;
    unsigned rtt_thr = 200;
    int state = 0;
    bool decrease_flag = false;
    pj_uint32_t dec_ring[4] = {};
    pj_uint8_t dec_idx = 0;
    bool hold = false;
    pj_int64_t hold_period = 60000;
    pj_uint32_t last_backoff = 0;
    unsigned increases = 0;
    unsigned rtt_ring[5] = {};
    unsigned rtt_added = 0;
    pj_int64_t probe_start_ms = 0;
};

pj_status_t pjmedia_vid_bandwidth_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl* ctrl,
                                         pjmedia_vid_bandwidth** out);
void pjmedia_vid_bandwidth_destroy(pjmedia_vid_bandwidth* bwe);
void pjmedia_vid_bandwidth_set_start_bitrate(pjmedia_vid_bandwidth* bwe, pj_uint32_t bps);
pj_uint32_t pjmedia_vid_bandwidth_current(const pjmedia_vid_bandwidth* bwe);
void pjmedia_vid_bandwidth_set_min(pjmedia_vid_bandwidth* bwe, pj_uint32_t bps);
void pjmedia_vid_bandwidth_set_max(pjmedia_vid_bandwidth* bwe, pj_uint32_t bps);
// 0 nothing to do, 1 a bitrate (the encoder bitrate follows), 2 stable (frame rate and size again).
int pjmedia_vid_bandwidth_update(pjmedia_vid_bandwidth* bwe, int packets, unsigned rtt_ms, unsigned jitter_ms,
                                 pj_uint8_t* fraction_lost, pj_uint32_t* out_bps);
int pjmedia_vid_bandwidth_missing_reports(pjmedia_vid_bandwidth* bwe, pj_uint32_t* out_bps);
// The transmit buffer's lowering after a pending send.
void pjmedia_vid_bandwidth_force_low(pjmedia_vid_bitctrl* ctrl);

struct pjmedia_bitcontrol {
    std::map<pj_uint32_t, pj_uint32_t> last_ext_seq;
    std::recursive_mutex lock;  // from the "rbwe" pool
    pj_uint16_t fps = 0;
    pj_uint16_t kbps = 0;
};

struct pjmedia_vid_bitctrl {
    pjm::engine_clock* clock = nullptr;
    pjmedia_vid_bitctrl_stream* stream = nullptr;
    pjmedia_bitcontrol bc;
    pjmedia_vid_bandwidth* bwe = nullptr;
    pjmedia_vid_bitctrl_cb cb;
    int last_strategy = -1, last_net_type = -1, last_tp_type = -1, last_economic = -1;
    bool peer_mode_set = false;
    int peer_quality = 0;
    int peer_economic = 0;
    int level1 = 0, level2 = 0;
    unsigned cap_w = 0, cap_h = 0;
    unsigned want_w = 0, want_h = 0;
    pj_uint8_t fps_default_max = 20, fps_cur_max = 20;
    pj_uint32_t level_max = 0;
    pj_uint32_t schema_max = 1000000;
    pj_uint32_t economic_max = 80000;
    pj_uint32_t default_min = 45000, cur_min = 45000;
    pj_uint32_t last_max_given = 0, last_min_given = 0;
    bool first_report = false;
    pj_int64_t created_ms = 0;
    pj_int32_t report_count = 0;
    pj_int32_t max_rtt = 0;
    double mean_fraction = 0;
    pj_int32_t rx_rate_count = 0;
    double mean_rx_kbps = 0;
    pj_int64_t log_start_ms = 0;  // set at creation while the status line is on
    pj_int64_t last_report_ms = 0;
    bool has_report = false;
    int audio_counts[4] = {-1, -1, -1, -1};
    unsigned audio_changes = 0;
    unsigned missing_reductions = 0;
    bool bi_timer_running = false;
};

pj_status_t pjmedia_vid_bitctrl_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                                       unsigned capture_width, unsigned capture_height, int level1, int level2,
                                       const pjmedia_vid_bitctrl_cb& cb, pjmedia_vid_bitctrl** out);
void pjmedia_vid_bitctrl_destroy(pjmedia_vid_bitctrl* ctrl);
void pjmedia_vid_bitctrl_set_video_schema(pjmedia_vid_bitctrl* ctrl, int res_id, int fps, int kbps);
void pjmedia_vid_bitctrl_set_remote_media_mode(pjmedia_vid_bitctrl* ctrl, int economic, int quality);
void pjmedia_vid_bitctrl_update(pjmedia_vid_bitctrl* ctrl);
void pjmedia_vid_bitctrl_on_rx_report(pjmedia_vid_bitctrl* ctrl, pj_uint32_t ssrc, pj_uint8_t fraction_lost,
                                      unsigned rtt_ms, unsigned jitter_ms, pj_uint32_t ext_highest_seq,
                                      pj_uint32_t arrival);
// Every tick of the stream's RTCP timer.
void pjmedia_vid_bitctrl_on_tick(pjmedia_vid_bitctrl* ctrl);
void pjmedia_vid_bitctrl_on_bi_timer(pjmedia_vid_bitctrl* ctrl);
void pjmedia_vid_bitctrl_get_bi_info(pjmedia_vid_bitctrl* ctrl, int* delay, float* loss, float* bitrate);
// The status-line switch: while on, every apply and every bitrate change writes one line to the engine's
// event log (level 2, tag "#1", sender "bitrate_control_module").
void pjmedia_vid_bitctrl_set_log_enable(bool on);
bool pjmedia_vid_bitctrl_strategy_is_1(pjmedia_vid_bitctrl* ctrl);
void adjust_bitrate_by_limit(pjmedia_vid_bitctrl* ctrl, int reason, pj_uint32_t bps);
bool pjmedia_vid_bitctrl_is_mobile(pjmedia_vid_bitctrl* ctrl);
int pjmedia_vid_bitctrl_tp_type(pjmedia_vid_bitctrl* ctrl);
pj_uint32_t pjmedia_vid_bitctrl_valid_min(pjmedia_vid_bitctrl* ctrl);
pj_uint32_t pjmedia_vid_bitctrl_valid_max(pjmedia_vid_bitctrl* ctrl);
bool valid_is_economic(pjmedia_vid_bitctrl* ctrl);
int valid_is_strategy(pjmedia_vid_bitctrl* ctrl);

// Process-wide values of the controller. Every controller of the process writes them (a process may run more
// than one video stream), each under its own lock: the values are atomic.
struct pjmedia_vid_bitctrl_globals {
    std::atomic<int> fps{0}, kbps{0}, width{0}, height{0};
    std::atomic<bool> log_enabled{false};
    std::atomic<int> audio_level{0};
    std::atomic<bool> audio_changed{false};
};
pjmedia_vid_bitctrl_globals& pjmedia_vid_bitctrl_process();
// Puts the process-wide values back to their initial ones (tests start clean).
void pjmedia_vid_bitctrl_process_reset();

// REMB: the peer's receive estimates per SSRC.
struct pjmedia_vid_remb {
    std::recursive_mutex lock;
    std::map<pj_uint32_t, std::pair<pj_int64_t, pj_uint32_t>> estimates;
    std::function<void(unsigned kbps)> on_rx_bitrate;  // the stream's receive-bitrate callback
};

// Per-SSRC record of the remote estimator. Nothing feeds the remote estimator yet, so the record only
// names its SSRC.
struct BitrateControls {
    pj_uint32_t ssrc = 0;
};

// The remote-estimator record that REMB's creation makes and the stream keeps: the estimate callback
// (it reaches pjmedia_vid_remb_estimate on the REMB object it was made with) and the per-SSRC records.
struct pjmedia_vid_remote_estimator {
    std::function<void(pj_uint32_t ssrc, pj_uint32_t bps)> on_estimate;
    std::map<pj_uint32_t, BitrateControls> controls;
};

// Creates the REMB object of a stream and, when estimator is not null, the remote-estimator record whose
// callback estimates on that object with the stream and clock given here.
pj_status_t pjmedia_vid_remb_create(pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                                    pjmedia_vid_remb** out,
                                    std::unique_ptr<pjmedia_vid_remote_estimator>* estimator);
void pjmedia_vid_remb_estimate(pjmedia_vid_remb* remb, pjm::engine_clock& clock, pjmedia_vid_bitctrl_stream* stream,
                               pj_uint32_t ssrc, pj_uint32_t bps);
void pjmedia_vid_remb_destroy(pjmedia_vid_remb* remb);
