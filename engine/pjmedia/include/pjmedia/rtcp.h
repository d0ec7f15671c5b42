#pragma once
// RTCP session of a video stream: RFC 3550 sender and receiver reports with reception statistics,
// SDES, BYE and round-trip time, plus the system's additions: receiver-report loss from the video
// receive loss counter, Generic NACK (RFC 4585) and Full Intra Request (RFC 5104) in both
// directions, the reliable APP command channel "CMRR", and the weighted loss average.
//
// The session reaches its stream only through pjmedia_rtcp_stream_if. It is not locked: the
// stream serialises its receive path, its RTCP timer and its API callers.
#include "pjmedia/engine_clock.h"
#include "pjmedia/loss_avg.h"
#include "pjmedia/rtp.h"
#include "pjmedia/vid_loss_rt.h"

#include <string>

inline constexpr unsigned PJMEDIA_RTCP_RRMC_SLOTS = 32;
inline constexpr pj_uint16_t PJMEDIA_RTCP_RRMC_INVALID = 65535;
inline constexpr unsigned PJMEDIA_RTCP_NACK_BUF = 1000;
inline constexpr unsigned PJMEDIA_RTCP_NACK_MAX_RX = 150;

enum pjmedia_rtcp_rrmc_subtype {
    PJMEDIA_RTCP_RRMC_ACK = 0,
    PJMEDIA_RTCP_RRMC_BIT_CTRL = 1,
    PJMEDIA_RTCP_RRMC_MEDIA_MODE = 2,
    PJMEDIA_RTCP_RRMC_PAUSE_RESUME = 3,
    PJMEDIA_RTCP_RRMC_VIDEO_FILTER = 4,
};

// Completion status of a command: 0 acknowledged, 1 sent (timer armed), 2 failed.
enum pjmedia_rtcp_rrmc_status { PJMEDIA_RRMC_ACKED = 0, PJMEDIA_RRMC_SENT = 1, PJMEDIA_RRMC_FAILED = 2 };

struct pjmedia_rtcp_session;
using pjmedia_rtcp_rrmc_cb = void (*)(pjmedia_rtcp_session* ses, pj_uint16_t seq, int status);

// A usable receiver report, as handed to the bitrate controller.
struct pjmedia_rtcp_rr_info {
    pj_uint32_t ssrc = 0;
    pj_uint8_t fraction_lost = 0;
    unsigned rtt_ms = 0;
    unsigned jitter_ms = 0;
    pj_uint32_t ext_highest_seq = 0;
    pj_uint32_t arrival = 0;  // middle 32 bits of the NTP arrival time / 1000
};

// What the session needs from its video stream. Every call comes from the thread that drives the
// session (receive path, RTCP timer, API callers).
class pjmedia_rtcp_stream_if {
public:
    virtual ~pjmedia_rtcp_stream_if() = default;
    virtual bool has_transport() = 0;
    virtual pj_status_t send_rtcp(const void* pkt, unsigned len) = 0;
    // Resend timer of command slot id; the stream calls pjmedia_rtcp_on_rrmc_timer when it fires.
    virtual bool schedule_timer(unsigned id, unsigned delay_ms) = 0;
    virtual void cancel_timer(unsigned id) = 0;
    // Commands received from the peer.
    virtual void on_set_local_video(int res_id, int fps, int kbps) { (void)res_id, (void)fps, (void)kbps; }
    virtual void on_media_mode(int economic, int quality) { (void)economic, (void)quality; }
    virtual void on_pause_resume(int command) { (void)command; }
    virtual void on_video_filter(pj_uint32_t value) { (void)value; }
    virtual bool has_cmd_result_cb() { return false; }
    virtual void on_cmd_result(int ok, pj_uint32_t value) { (void)ok, (void)value; }
    // Feedback received from the peer.
    virtual void on_rx_nack(pj_uint32_t media_ssrc, const pj_uint16_t* list, unsigned count)
    {
        (void)media_ssrc, (void)list, (void)count;
    }
    virtual void on_rx_fir() {}
    virtual void on_rx_report(const pjmedia_rtcp_rr_info& info) { (void)info; }
};

struct pjmedia_rtcp_math_stat {
    unsigned n = 0;
    pj_int64_t min = 0, max = 0, last = 0;
    double mean = 0;
    void update(pj_int64_t v);
};

struct pjmedia_rtcp_stream_stat {
    pj_uint32_t pkt = 0;
    pj_uint32_t bytes = 0;
    pj_uint32_t discard = 0;
    pj_uint32_t loss = 0;
    pj_uint32_t reorder = 0;
    pj_uint32_t dup = 0;
    pjmedia_rtcp_math_stat loss_period;  // usec
    pjmedia_rtcp_math_stat jitter;       // usec
};

struct pjmedia_rtcp_stat {
    pjmedia_rtcp_stream_stat tx, rx;
    pjmedia_rtcp_math_stat rtt;  // usec
    pj_uint32_t rtp_tx_last_ts = 0;
    pj_uint16_t rtp_tx_last_seq = 0;
    pj_uint8_t peer_fraction_lost = 0;   // from the peer's last report
    pj_int32_t peer_cum_lost = 0;
    pj_uint32_t peer_jitter = 0;         // timestamp units
};

struct pjmedia_rtcp_sdes {
    std::string cname, name, email, phone, loc, tool, note;
};

struct pjmedia_rtcp_rrmc_slot {
    pj_uint16_t seq = 0;
    pj_uint16_t resend = 0;
    bool active = false;
    pj_int64_t first_send_ms = 0;
    pj_uint8_t buf[32] = {};
    unsigned len = 0;
    pjmedia_rtcp_rrmc_cb cb = nullptr;
};

struct pjmedia_rtcp_rrmc_rx {
    bool valid = false;
    pj_uint16_t seq = 0;
    pj_uint16_t resend = 0;
};

struct pjmedia_rtcp_session_setting {
    const char* name = nullptr;
    unsigned clock_rate = 90000;
    unsigned samples_per_frame = 3000;
    pj_uint32_t ssrc = 0;
};

struct pjmedia_rtcp_session {
    pjm::engine_clock* clock = nullptr;
    pjmedia_rtcp_stream_if* stream = nullptr;
    std::string name;
    unsigned clock_rate = 90000;
    unsigned pkt_size = 0;
    pj_uint32_t ssrc = 0;
    pj_uint32_t peer_ssrc = 0;

    // RFC 3550 reception state
    pjmedia_rtp_seq_session seq_ctrl;
    bool seq_inited = false;
    pj_uint32_t received = 0;
    pj_uint32_t exp_prior = 0;
    pj_uint32_t rx_prior = 0;
    pj_int32_t transit = 0;
    pj_uint32_t jitter = 0;  // timestamp units (RFC 3550 A.8 estimate)
    unsigned outorder_count = 0;
    pj_int64_t last_rx_ms = 0;

    // reports
    pjmedia_rtcp_stat stat;
    pj_uint32_t tx_pkt_at_last_report = 0;
    pj_uint32_t rx_lsr = 0;         // middle 32 bits of the last received SR
    pj_uint32_t rx_lsr_time = 0;    // its arrival, same units
    pjmedia_rtcp_sdes peer_sdes;
    unsigned peer_sdes_bytes = 0;
    std::string bye_reason;

    // additions
    bool stopped = false;
    bool bit_ctrl_on_reports = false;
    pjsua_vid_loss_rt loss_rt;
    pj_uint8_t last_fraction_lost = 0;
    pj_int32_t last_lost = 0;
    pj_int32_t total_lost = 0;
    pjmedia_loss_avg_calculator loss_avg;
    double loss_avg_result = 0;
    pj_uint8_t fir_seq = 0;
    pj_uint32_t rrmc_counter = 0;
    pjmedia_rtcp_rrmc_slot rrmc[PJMEDIA_RTCP_RRMC_SLOTS];
    pj_uint8_t media_mode = 0;
    pjmedia_rtcp_rrmc_rx rrmc_rx[PJMEDIA_RTCP_RRMC_SLOTS];
    unsigned rrmc_rx_next = 0;

    // packets dropped as unreadable
    unsigned rx_malformed = 0;
};

void pjmedia_rtcp_session_setting_default(pjmedia_rtcp_session_setting* s);
pj_status_t pjmedia_rtcp_session_init(pjmedia_rtcp_session* ses, pjm::engine_clock* clock,
                                      pjmedia_rtcp_stream_if* stream, const pjmedia_rtcp_session_setting& settings);
// Ends the command channel: timers cancelled, pending commands dropped without callbacks.
void pjmedia_rtcp_stop_rrmc(pjmedia_rtcp_session* ses);

// Receive statistics of a media packet (RFC 3550 appendix A).
void pjmedia_rtcp_note_rx_rtp(pjmedia_rtcp_session* ses, pj_uint16_t seq, pj_uint32_t ts, unsigned payload_len);
// Sender statistics of a sent packet.
void pjmedia_rtcp_tx_rtp(pjmedia_rtcp_session* ses, unsigned payload_len, pj_uint32_t ts, pj_uint16_t seq);

// SR when RTP was sent since the last report, else RR; one report block. buf holds at least 52 bytes.
pj_status_t pjmedia_rtcp_build_report(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size, unsigned* len);
pj_status_t pjmedia_rtcp_build_rtcp_sdes(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size,
                                         unsigned* len, const std::string& cname);
pj_status_t pjmedia_rtcp_build_rtcp_bye(pjmedia_rtcp_session* ses, pj_uint8_t* buf, unsigned buf_size,
                                        unsigned* len, const std::string& reason);

// Handles a received compound packet; parts that are truncated or malformed are dropped, counted in
// rx_malformed and logged at debug level.
void pjmedia_rtcp_parse(pjmedia_rtcp_session* ses, const void* pkt, unsigned len);

// Generic NACK for list (in wrap order) into buf (1000 bytes): 0, or 70007 when it would not fit.
pj_status_t pjmedia_rtcp_build_rtcp_nack(pjmedia_rtcp_session* ses, unsigned count, const pj_uint16_t* list,
                                         pj_uint32_t media_ssrc, pj_uint8_t* buf, unsigned* len);
// Full Intra Request for media_ssrc (20 bytes); the FIR sequence number advances.
pj_status_t pjmedia_rtcp_build_fir(pjmedia_rtcp_session* ses, pj_uint32_t media_ssrc, pj_uint8_t* buf, unsigned* len);

// Reliable commands: each returns the command sequence number, or 65535.
pj_uint16_t send_rrmc_cmd(pjmedia_rtcp_session* ses, int subtype, const pj_uint8_t* value4, pjmedia_rtcp_rrmc_cb cb);
pj_uint16_t pjmedia_rtcp_send_bit_ctrl(pjmedia_rtcp_session* ses, int res_id, int fps, int kbps);
pj_uint16_t pjmedia_rtcp_send_media_mode_economic(pjmedia_rtcp_session* ses, int on);
pj_uint16_t pjmedia_rtcp_send_media_mode_quality(pjmedia_rtcp_session* ses, int quality);
pj_uint16_t pjmedia_rtcp_send_pause_resume(pjmedia_rtcp_session* ses, int a, int b, int c, int d);
pj_uint16_t pjmedia_rtcp_send_video_filter(pjmedia_rtcp_session* ses, pj_uint32_t value);
void pjmedia_rtcp_video_filter_done(pjmedia_rtcp_session* ses, pj_uint16_t seq, int status);
// The resend timer of command slot id fired.
void pjmedia_rtcp_on_rrmc_timer(pjmedia_rtcp_session* ses, unsigned id);

// Average round-trip time in microseconds (0 before the first measurement).
pj_uint32_t pjmedia_rtcp_avg_rtt_us(const pjmedia_rtcp_session* ses);

// Middle 32 bits of the NTP time of the session's clock.
pj_uint32_t pjmedia_rtcp_ntp_mid(const pjmedia_rtcp_session* ses);

// Pause/resume command number (0..11) to its four codes, and back (-1 for none).
void pjmedia_rtcp_pause_resume_codes(int command, int* a, int* b, int* c, int* d);
int pjmedia_rtcp_pause_resume_command(int position, int code);
