#pragma once
// One voice channel: the send side (capture frames -> encoder -> RED -> RTP) and the receive side
// (RTP -> RED unwrap -> jitter buffer -> decoder with concealment -> resampler -> playout), with its RTCP
// session. The audio thread drives both sides through process_capture() and get_playout(); packets arrive
// on the transport's thread through received_rtp()/received_rtcp(). `tx_mu_` guards the send side (codec,
// encoder, RTP sequence and clock, RED history, DTMF), so that encoding never holds up a packet arriving on
// the transport's thread; `mu_` guards the rest (receive side, RTCP session, playout). The flags both sides
// read (sending, hold) are written under both and read under either; the two are taken together only
// there, through one std::scoped_lock. `send_mu_` is held while a packet is handed to the transport, so that
// replacing or removing the transport waits for a send in progress; it is taken alone.
#include "mediaengine/channel_counters.h"
#include "mediaengine/codecs.h"
#include "mediaengine/red.h"
#include "fixed_resamplers.h"
#include "mediaengine/webrtc_types.h"

#include <pjmedia/rtcp.h>
#include <pjmedia/rtp.h>
#include <pjmedia-audiodev/wav.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct JitterBuffer_;
struct SpeexResamplerState_;

namespace voe {

class voice_channel {
public:
    explicit voice_channel(int id);
    ~voice_channel();
    voice_channel(const voice_channel&) = delete;
    voice_channel& operator=(const voice_channel&) = delete;

    int id() const { return id_; }

    // configuration (API threads)
    bool set_send_codec(const webrtc::CodecInst& c);
    webrtc::CodecInst send_codec();
    void set_red(bool on);
    bool red();
    void set_sending(bool on);
    void set_receiving(bool on);
    void set_playing(bool on);
    bool playing();
    bool sending();
    void set_input_mute(bool on) { input_mute_ = on; }
    bool input_mute() const { return input_mute_; }
    void set_hold(bool on, webrtc::OnHoldModes mode);
    void get_hold(bool* on, webrtc::OnHoldModes* mode);
    void set_output_scaling(float s) { scaling_ = s; }
    float output_scaling() const { return scaling_; }
    bool start_playout_recording(const std::string& path);
    void stop_playout_recording();
    int queue_dtmf(int event);
    // The channel's external encryption (null: none); waits for a send or a receive in progress.
    void set_encryption(webrtc::Encryption* e);
    uint32_t local_ssrc() const { return ssrc_; }

    // transport (API threads; waits for a send in progress)
    void set_transport(me::Transport* t);
    bool has_transport();

    // audio thread
    void process_capture(const int16_t* frame16k);
    // Adds this channel's next 10 ms (16 kHz) to mix; returns false when it is not playing.
    bool get_playout(int16_t* frame16k);
    void maybe_send_rtcp(int64_t now_ms);

    // transport thread
    int received_rtp(const uint8_t* data, size_t len);
    int received_rtcp(const uint8_t* data, size_t len);

    me::RtcpStatistics statistics();
    unsigned output_level() const { return output_level_; }
    int received_pt() const { return received_pt_; }
    std::vector<int> received_events();
    const channel_counters& counters() const { return counters_; }

private:
    // The largest packet the send side writes: RTP header, RED headers, a redundant block under 1024 bytes
    // and a primary of at most 1436.
    static constexpr size_t kMaxOutPacket = 2560;
    struct out_packet {
        bool rtcp = false;
        size_t len = 0;
        // an RTP packet as the RTCP session counts it once it is queued
        unsigned payload_len = 0;
        uint32_t ts = 0;
        uint16_t seq = 0;
        uint8_t data[kMaxOutPacket];
    };
    // The packets one capture frame (or report) gives, built in place on the audio thread's stack: a frame
    // gives at most one encoded packet and the three last packets of a DTMF event.
    struct out_batch {
        out_packet packets[6];
        size_t count = 0;
        out_packet* add() { return count < std::size(packets) ? &packets[count++] : nullptr; }
        out_packet* begin() { return packets; }
        out_packet* end() { return packets + count; }
    };
    class rtcp_link;

    void encode_and_queue(out_batch* out);
    // Starts an RTP packet of `len` payload bytes at this channel's clock; returns where its payload goes
    // (null, and nothing queued, when it does not fit).
    uint8_t* queue_rtp(int pt, bool marker, size_t len, out_batch* out);
    void queue_dtmf_packets(out_batch* out);
    void flush(out_batch& out);
    // red_offset: 0 for a primary payload, else how far (RTP clock) the redundant block lies behind its packet.
    void put_payload(int pt, uint32_t ts, const uint8_t* data, size_t len, uint32_t red_offset);
    void set_red_margin(int units);
    bool decode_next(int16_t* out16k);
    void drop_unsupported(int pt);

    int handle_rtp(const uint8_t* data, size_t len);
    bool decrypt(bool rtcp, const uint8_t* data, size_t len, std::vector<uint8_t>* plain);

    void count_sent(out_batch& out);

    const int id_;
    uint32_t ssrc_ = 0;  // of what this channel sends (RTP and RTCP)
    std::mutex mu_;
    std::mutex tx_mu_;
    // send side (under tx_mu_)
    webrtc::CodecInst send_codec_{};
    std::unique_ptr<audio_encoder> encoder_;
    SpeexResamplerState_* up_ = nullptr;  // 16 kHz -> codec rate
    std::vector<int16_t> pending_;        // samples at the codec rate waiting for a full packet
    pjmedia_rtp_session rtp_{};
    uint32_t ts_ = 0;
    bool red_ = true;
    struct {
        int pt = -1;
        uint32_t ts = 0;
        std::vector<uint8_t> data;
    } last_;  // the previous payload, carried again as RED redundancy
    bool receiving_ = false, playing_ = false;  // under mu_
    // written under both locks, read under either
    bool sending_ = false;
    bool hold_ = false;
    webrtc::OnHoldModes hold_mode_ = webrtc::kHoldSendAndPlay;
    std::atomic<bool> input_mute_{false};
    std::atomic<float> scaling_{1.0f};
    std::deque<int> dtmf_queue_;
    struct {
        int event = -1;
        int sent = 0;     // packets of the event sent so far
        int sent_ms = 0;  // how long it has been going
        uint32_t ts = 0;
    } dtmf_;

    // receive side (under mu_)
    JitterBuffer_* jb_ = nullptr;
    bool have_anchor_ = false;
    uint32_t anchor_ts_ = 0;
    int64_t anchor_units_ = 0;
    int rx_clock_ = 0;
    std::map<int, std::unique_ptr<audio_decoder>> decoders_;
    int last_decoder_pt_ = -1;
    SpeexResamplerState_* down_ = nullptr;  // decoder rate -> 16 kHz
    int down_rate_ = 0;
    halfband_32_to_16 half_;                // 32 kHz -> 16 kHz, the rate of the Opus decoders
    // decoded 16 kHz samples, the next to play at fifo_head_ (the room is kept from packet to packet)
    std::vector<int16_t> fifo_;
    size_t fifo_head_ = 0;
    size_t fifo_size() const { return fifo_.size() - fifo_head_; }
    void fifo_push(const int16_t* samples, size_t n);
    std::vector<red_block> rx_blocks_;      // the blocks of the RED packet being read (room kept)
    std::deque<int64_t> recent_units_;      // timestamps put into the jitter buffer lately
    std::deque<int64_t> concealed_units_;   // timestamps concealed lately (a packet for one came late)
    bool played_any_ = false;
    int red_margin_ = 0;  // extra playout delay (10 ms units) kept for redundant copies
    std::vector<int> events_;
    int last_event_ts_ = -1;
    audiodev::wav_writer playout_rec_;
    std::atomic<unsigned> output_level_{0};
    std::atomic<int> received_pt_{-1};  // the payload type of the last audio received (inside RED: the primary's)
    std::vector<int> logged_unsupported_;

    // RTCP
    std::unique_ptr<rtcp_link> rtcp_;
    pjmedia_rtcp_session rtcp_ses_;
    int64_t next_rtcp_ms_ = 0;
    uint32_t bytes_received_ = 0, packets_received_ = 0;

    std::mutex send_mu_;
    me::Transport* transport_ = nullptr;  // under send_mu_
    webrtc::Encryption* encryption_ = nullptr;  // under send_mu_ and rx_crypt_mu_
    // Held while a received packet is decrypted, alone (never with mu_ or send_mu_).
    std::mutex rx_crypt_mu_;
    channel_counters counters_;
};

} // namespace voe
