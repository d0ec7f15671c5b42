#pragma once
// The video stream of a call's video line: pictures put into its encoding port are encoded (H.264), cut into
// RTP packets of at most 1000 bytes with the picture-description header extension, remembered for
// retransmission and sent through the call's media transport (inside RED with parity packets when FEC is on).
// Packets from the transport go through FEC recovery into the jitter buffer (gaps are asked for again with
// NACKs); the decoding port assembles whole pictures, decodes and scores them. An RTCP session with a
// one-second report timer carries reports, NACKs, full intra requests and the stream commands.
//
// Threads: the transport's receive thread (RTP and RTCP in), the capture port's event thread (the encoding
// port: encode, and send or queue for the paced sender's thread "tbuf_thread"), the render port's clock (the decoding port: assemble and decode), the stream's
// report clock. Locks, taken in this order: the jitter-buffer lock (jitter buffer, FEC receiver, NACK list),
// then the RTCP lock (the RTCP session); the encoder's lock stands alone (it takes the RTCP lock only inside).
// The paced sender's thread takes the RTCP lock alone, to read the transport and book what it sent.
#include "pjsua-media/vid_coder.h"
#include "pjmedia-videodev/vid_port.h"
#include "pjmedia/jbuf.h"
#include "pjmedia/rtcp.h"
#include "pjsua/pjsua_media_backend.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct pj_fec_producer;
struct pjmedia_tbuf;
class pjmedia_tbuf_thread_timers;
struct pj_fec_receiver;
struct pjmedia_rbwe;
struct pjmedia_vid_bitctrl;
class pj_fec_delivery_target;
class pj_fec_send_target;

inline constexpr unsigned PJMEDIA_VID_STREAM_MAX_PKT = 1000;  // no packet of the stream is larger
inline constexpr int PJMEDIA_VID_RED_PT = 100;
inline constexpr int PJMEDIA_VID_FEC_PT = 127;

struct pjmedia_vid_stream_opts {
    bool fec = false;  // the engine JSON's "video_fec": packets go out inside RED with parity packets
    bool nack = true;  // the engine JSON's "video_nack": lost packets are asked for again
    // Packets leave through the paced transmit buffer and its thread (the live call path); without it they are
    // sent at once on the encoding thread (tests and benchmarks drive the stream that way).
    bool pacing = false;
};

// What the stream counted; read at any time.
struct pjmedia_vid_stream_counters {
    std::atomic<unsigned> pictures_in{0}, pictures_encoded{0}, key_frames{0}, packets_sent{0}, bytes_sent{0};
    std::atomic<unsigned> max_packet{0}, oversize{0}, encoder_reopens{0}, pacing_refused{0};
    std::atomic<unsigned> packets_received{0}, malformed{0}, pictures_decoded{0}, pictures_complete{0},
        pictures_with_loss{0}, decode_errors{0}, low_score_drops{0}, fir_sent{0}, fir_received{0};
    // Pictures not shown because one before them was decoded with a loss and no key frame has come since.
    std::atomic<unsigned> broken_chain_drops{0};
    std::atomic<unsigned> bytes_decoded{0};
    // What the encoder gave out, and of bytes_sent what went in parity packets.
    std::atomic<unsigned> bytes_encoded{0}, fec_bytes_sent{0};
};

class pjmedia_vid_stream_impl final : public pjmedia_vid_stream, private pjmedia_rtcp_stream_if {
public:
    // tp may be null (nothing sent, nothing attached); cb may be null.
    static pj_status_t create(const pjmedia_vid_stream_info& si, pjmedia_transport* tp, const pjmedia_vid_stream_cb* cb,
                              const pjmedia_vid_stream_opts& opts, std::unique_ptr<pjmedia_vid_stream_impl>* out);
    ~pjmedia_vid_stream_impl() override;

    pj_status_t start();
    pj_status_t pause(unsigned dir);
    pj_status_t resume(unsigned dir);
    bool is_running(unsigned dir) const;
    // PJ_EINVALIDOP (70013) while the encoding direction is not running.
    pj_status_t send_keyframe();
    // 1 sent, 0 unknown command (above 11), 2 peer not known yet.
    int send_pause_resume_cmd(int cmd);
    pj_status_t update_transport(const pjmedia_vid_stream_info& si, pjmedia_transport* tp);
    const pjmedia_vid_stream_info& info() const { return info_; }
    pjmedia_vid_stream_stat stat() const;

    // The stream's ports: pictures go into the encoding port and come out of the decoding port.
    struct enc_port_t : pjmedia_port, pjmedia_frame_port {
        pjmedia_vid_stream_impl* s = nullptr;
        pj_status_t put_frame(const pjmedia_frame& frame) override { return s->put_frame(frame); }
    };
    struct dec_port_t : pjmedia_port, pjmedia_frame_port {
        pjmedia_vid_stream_impl* s = nullptr;
        pj_status_t get_frame(pjmedia_frame& frame) override { return s->get_frame(frame); }
    };
    enc_port_t* enc_port() { return &enc_port_; }
    dec_port_t* dec_port() { return &dec_port_; }
    void set_rend_port(pjmedia_vid_port_impl* port);
    void set_cap_port(pjmedia_vid_port_impl* port);

    const pjmedia_vid_stream_counters& counters() const { return counters_; }
    unsigned nack_resent() const;
    unsigned nacks_sent() const;
    unsigned fec_rebuilt() const;
    unsigned fec_packets_sent() const;
    // The bit-rate controller's target for the encoder (kbps; 0 while the stream does not encode) and how often
    // it changed: the peer's receiver reports (loss, round-trip time) steer it.
    unsigned target_kbps() const { return target_kbps_; }
    unsigned target_changes() const { return target_changes_; }
    // Builds and hands the one-second figures to the report callback (the report clock's tick).
    void report_tick();

    // Encoding port (capture thread): one picture. Decoding port (render thread): the next picture or none.
    pj_status_t put_frame(const pjmedia_frame& frame);
    pj_status_t get_frame(pjmedia_frame& frame);
    // Every packet leaves through here (media, parity, not resends): at most 1000 bytes.
    void transmit(const pj_uint8_t* pkt, unsigned len, bool parity);
    // Leaves the transport before the stream's teardown reads its counters (the destructor calls it too).
    void stop_receive();
    // Transport callbacks (receive thread).
    void on_rx_rtp(const void* pkt, pj_ssize_t size);
    void on_rx_rtcp(const void* pkt, pj_ssize_t size);

private:
    pjmedia_vid_stream_impl() = default;
    pj_status_t init(const pjmedia_vid_stream_info& si, pjmedia_transport* tp, const pjmedia_vid_stream_cb* cb,
                     const pjmedia_vid_stream_opts& opts);
    pj_status_t attach(const pjmedia_vid_stream_info& si);
    pj_status_t open_encoder(unsigned w, unsigned h);
    bool assemble(pjmedia_frame& frame);
    void score(int quality);
    void request_keyframe_from_peer();
    void post_level(unsigned level, const char* why);

    // pjmedia_rtcp_stream_if
    bool has_transport() override { return tp_.load() != nullptr; }
    pj_status_t send_rtcp(const void* pkt, unsigned len) override;
    bool schedule_timer(unsigned, unsigned) override { return false; }
    void cancel_timer(unsigned) override {}
    void on_pause_resume(int command) override;
    void on_rx_nack(pj_uint32_t media_ssrc, const pj_uint16_t* list, unsigned count) override;
    void on_rx_fir() override;
    void on_rx_report(const pjmedia_rtcp_rr_info& info) override;

    pjmedia_vid_stream_info info_;
    pjmedia_vid_stream_cb cb_{};
    pjmedia_vid_stream_opts opts_;
    std::atomic<pjmedia_transport*> tp_{nullptr};
    pjmedia_transport* tp_field_ = nullptr;  // what the retransmission and NACK modules send through
    bool attached_ = false;
    enc_port_t enc_port_;
    dec_port_t dec_port_;
    std::atomic<bool> enc_paused_{true}, dec_paused_{true};
    unsigned fps_num_ = 20, fps_den_ = 1;

    // send side (capture thread, under enc_m_)
    std::mutex enc_m_;
    pjmedia_vid_coder_glue enc_;
    bool enc_open_ = false;
    std::atomic<unsigned> enc_w_{0}, enc_h_{0};  // the encoder's size (read by the report clock)
    pjmedia_rtp_session tx_rtp_{};
    bool first_picture_ = true;
    std::atomic<bool> force_key_{false};
    pj_uint8_t pkt_buf_[PJMEDIA_VID_STREAM_MAX_PKT + 64] = {};
    std::unique_ptr<pj_fec_send_target> fec_out_;
    // paced sending: the buffer's thread sends what transmit() queues
    std::unique_ptr<pjmedia_tbuf_thread_timers> tbuf_timers_;
    pjmedia_tbuf* tbuf_ = nullptr;
    unsigned tbuf_tx_fail_ = 0;  // the buffer thread's own count
    pj_fec_producer* producer_ = nullptr;
    pj_uint32_t ssrc_ = 0;
    bool wrap_started_ = false;

    // receive side
    mutable std::mutex jb_m_;
    pjmedia_jbuf* jb_ = nullptr;
    pjmedia_rtp_session rx_rtp_{};  // reading only: header extension and padding
    std::unique_ptr<pj_fec_delivery_target> jb_target_;
    pj_fec_receiver* receiver_ = nullptr;
    pjmedia_vid_coder_glue dec_;
    pj_int64_t last_fir_ms_ = -1000000;
    pj_uint32_t rx_ssrc_ = 0;  // the sender's SSRC from its media
    bool any_decoded_ = false;
    // A picture went to the decoder with packets missing: the pictures that follow refer to a broken one
    // until a key frame arrives (jitter-buffer lock).
    bool awaiting_key_ = false;
    int next_seq_ = -1;  // the sequence number the next picture starts at; -1 before the first
    // network indication (decoding thread)
    unsigned confirmed_ = 0, candidate_ = 0, posted_ = 0;
    pj_int64_t candidate_ms_ = 0, last_scored_ms_ = 0;

    // shared
    // Held across the periodic report's send (taken before every other lock of the stream): a transport
    // swap waits for a report on its way through the old transport.
    std::mutex report_send_m_;
    mutable std::recursive_mutex rtcp_m_;
    pjmedia_rtcp_session rtcp_;
    pjmedia_rbwe* rbwe_ = nullptr;
    // bit-rate control (under the RTCP lock): the controller publishes its target in the encoder parameter
    // store, which the encoder applies before each picture
    struct bitctrl_link;
    std::unique_ptr<bitctrl_link> bitctrl_link_;
    pjmedia_vid_bitctrl* bitctrl_ = nullptr;
    std::atomic<unsigned> target_kbps_{0}, target_changes_{0};
    std::unique_ptr<pjmedia_clock> report_clock_;
    pjmedia_vid_port_impl* rend_port_ = nullptr;
    pjmedia_vid_port_impl* cap_port_ = nullptr;
    pj_int64_t start_ms_ = 0;
    pjmedia_vid_stream_counters counters_;
    // report figures (report clock)
    unsigned last_encoded_ = 0, last_decoded_ = 0, last_bytes_sent_ = 0, last_bytes_decoded_ = 0;
    pj_int64_t last_report_ms_ = 0;
};

// RTP timestamp units of one picture at fps_num / fps_den (90 kHz clock).
unsigned pjmedia_vid_frame_ts_len(unsigned fps_num, unsigned fps_den);
