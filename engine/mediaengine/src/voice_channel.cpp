/*
 * Runs one voice channel in 10 ms steps at the 16 kHz device rate. Captured frames are resampled,
 * encoded and queued as RTP under tx_mu_, then counted under mu_ and sent under send_mu_, each
 * lock released before the next is taken. Received packets are decrypted, parsed and put into a
 * jitter buffer that counts in 10 ms units; get_playout pulls from it, decodes or conceals,
 * resamples into fifo_ and hands out one frame. State that both directions read, such as sending_
 * and hold_, is written under tx_mu_ and mu_ together, so either lock is enough to read it.
 */
#include "voice_channel.h"

#include "fixed_resamplers.h"
#include "mediaengine/red.h"

#include <pjlib/errno.h>
#include <pjlib/log.h>
#include <pjmedia/engine_clock.h>
#include <pjmedia-audiodev/audiodev.h>
#include <speex/speex_jitter.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

namespace voe {

namespace {

constexpr const char* kSender = "voice_channel";
constexpr int kFrame = audiodev::kFrameSamples;  // 10 ms at 16 kHz
constexpr size_t kMaxPacket = 1500;
constexpr int kRtcpIntervalMs = 5000;
constexpr int kDtmfPacketMs = 50;
constexpr int kDtmfDurationMs = 160;
// The most playout delay (10 ms units) the receive side adds to wait for redundant copies: RED from our
// engines is one packet (at most 60 ms) behind; a larger offset a peer sends is not waited for whole.
constexpr int kMaxRedMarginUnits = 6;
// The general sample rate converters (every rate pair but the Opus decoders' 32 kHz to the device's 16 kHz,
// which has a fixed filter of its own) run on every frame: speexdsp's quality for voice calls, a shorter
// filter than its desktop setting and ample for speech.
constexpr int kResamplerQuality = SPEEX_RESAMPLER_QUALITY_VOIP;

// One device for the process: making a std::random_device probes the processor's features (CPUID, a trip to
// the hypervisor on a virtual machine), which each call's channels would pay again while the call starts.
uint32_t random_ssrc()
{
    static std::mutex mu;
    static std::random_device rd;
    // std::random_device promises nothing for concurrent calls on one object, so channels made at
    // the same time take turns.
    std::lock_guard lock(mu);
    return (uint32_t(rd()) << 16) ^ uint32_t(rd());
}

} // namespace

// The RTCP session's view of this channel: reports are built and sent by the channel itself, so the
// session's own sends (feedback of the video path) have nowhere to go.
class voice_channel::rtcp_link final : public pjmedia_rtcp_stream_if {
public:
    bool has_transport() override { return true; }
    pj_status_t send_rtcp(const void*, unsigned) override { return PJ_ENOTSUP; }
    // No timer is offered to the session: reports go out when maybe_send_rtcp is called and finds
    // one due.
    bool schedule_timer(unsigned, unsigned) override { return false; }
    void cancel_timer(unsigned) override {}
};

voice_channel::voice_channel(int id) : id_(id), rtcp_(std::make_unique<rtcp_link>())
{
    uint32_t ssrc = random_ssrc();
    ssrc_ = ssrc;
    pjmedia_rtp_session_init(&rtp_, kCodecTable[0].pltype, ssrc);
    std::mt19937 g(ssrc);
    ts_ = uint32_t(g());
    pjmedia_rtcp_session_setting st;
    st.name = "voice";
    st.clock_rate = 16000;
    st.samples_per_frame = 320;
    st.ssrc = ssrc;
    pjmedia_rtcp_session_init(&rtcp_ses_, &pjm::system_clock(), rtcp_.get(), st);
    // A step of 1 makes the buffer's timestamp unit one 10 ms frame; put_payload converts RTP
    // timestamps to that unit before it stores a packet.
    jb_ = jitter_buffer_init(1);
    set_send_codec(kCodecTable[0]);
}

voice_channel::~voice_channel()
{
    if (up_) speex_resampler_destroy(up_);
    if (down_) speex_resampler_destroy(down_);
    if (jb_) jitter_buffer_destroy(jb_);
}

bool voice_channel::set_send_codec(const webrtc::CodecInst& c)
{
    if (!codec_is_encodable(c)) return false;
    // The new encoder is made before the lock is taken, so capture is not held up meanwhile, and a
    // failure leaves the old codec working.
    auto enc = make_encoder(c);
    if (!enc) return false;
    std::lock_guard lk(tx_mu_);
    send_codec_ = c;
    encoder_ = std::move(enc);
    if (up_) speex_resampler_destroy(up_);
    up_ = nullptr;
    if (c.plfreq != audiodev::kRate) {
        int err = 0;
        up_ = speex_resampler_init(1, audiodev::kRate, spx_uint32_t(c.plfreq), kResamplerQuality, &err);
    }
    // Waiting samples are at the old codec's rate and must not reach the new encoder. Clearing
    // last_.pt also keeps the old codec's last frame from going out as a redundant copy.
    pending_.clear();
    last_.pt = -1;
    return true;
}

webrtc::CodecInst voice_channel::send_codec()
{
    std::lock_guard lk(tx_mu_);
    return send_codec_;
}

void voice_channel::set_red(bool on)
{
    std::lock_guard lk(tx_mu_);
    red_ = on;
}

bool voice_channel::red()
{
    std::lock_guard lk(tx_mu_);
    return red_;
}

void voice_channel::set_sending(bool on)
{
    // Both locks, because the capture side reads sending_ under tx_mu_ and maybe_send_rtcp reads
    // it under mu_. The part-filled packet is dropped so that old speech does not open the next
    // stretch of sending.
    std::scoped_lock lk(tx_mu_, mu_);
    sending_ = on;
    pending_.clear();
}

void voice_channel::set_receiving(bool on)
{
    std::lock_guard lk(mu_);
    receiving_ = on;
}

void voice_channel::set_playing(bool on)
{
    std::lock_guard lk(mu_);
    playing_ = on;
}

bool voice_channel::playing()
{
    std::lock_guard lk(mu_);
    return playing_;
}

bool voice_channel::sending()
{
    std::lock_guard lk(tx_mu_);
    return sending_;
}

void voice_channel::set_hold(bool on, webrtc::OnHoldModes mode)
{
    // process_capture and get_playout each read the hold state under their own lock, so a change
    // needs both. kHoldPlayOnly stops playout but not sending, kHoldSendOnly stops sending's
    // counterpart not at all, and other modes stop both directions.
    std::scoped_lock lk(tx_mu_, mu_);
    hold_ = on;
    hold_mode_ = mode;
}

void voice_channel::get_hold(bool* on, webrtc::OnHoldModes* mode)
{
    std::lock_guard lk(mu_);
    *on = hold_;
    *mode = hold_mode_;
}

bool voice_channel::start_playout_recording(const std::string& path)
{
    std::lock_guard lk(mu_);
    return playout_rec_.open(path, audiodev::kRate);
}

void voice_channel::stop_playout_recording()
{
    std::lock_guard lk(mu_);
    playout_rec_.close();
}

int voice_channel::queue_dtmf(int event)
{
    // The event travels in one octet, hence the range. It stays queued until process_capture,
    // while sending, gets to it; events go out one after another.
    if (event < 0 || event > 255) return -1;
    std::lock_guard lk(tx_mu_);
    dtmf_queue_.push_back(event);
    return 0;
}

void voice_channel::set_encryption(webrtc::Encryption* e)
{
    // flush uses encryption_ under send_mu_ and decrypt under rx_crypt_mu_. With both held here,
    // no packet of this channel is still inside the previous object once this returns.
    std::scoped_lock lk(send_mu_, rx_crypt_mu_);
    encryption_ = e;
}

// A received packet through the channel's encryption: false when there is one and it drops the packet
// (plain is then untouched); with none, plain stays empty and the packet is taken as it came.
bool voice_channel::decrypt(bool rtcp, const uint8_t* data, size_t len, std::vector<uint8_t>* plain)
{
    std::lock_guard lk(rx_crypt_mu_);
    if (!encryption_) return true;
    if (len == 0 || len > kMaxPacket + 64) return false;
    std::vector<uint8_t> in(data, data + len);
    plain->resize(len);
    int out_len = 0;
    if (rtcp)
        encryption_->decrypt_rtcp(id_, in.data(), plain->data(), int(len), &out_len);
    else
        encryption_->decrypt(id_, in.data(), plain->data(), int(len), &out_len);
    if (out_len <= 0 || size_t(out_len) > len) return false;
    plain->resize(size_t(out_len));
    return true;
}

void voice_channel::set_transport(me::Transport* t)
{
    // flush calls the transport with this lock held, so after this returns the channel makes no
    // more calls into the previous transport.
    std::lock_guard lk(send_mu_);
    transport_ = t;
}

bool voice_channel::has_transport()
{
    std::lock_guard lk(send_mu_);
    return transport_ != nullptr;
}

// ---------------------------------------------------------------- send side

void voice_channel::process_capture(const int16_t* frame16k)
{
    out_batch out;
    {
        std::lock_guard lk(tx_mu_);
        bool send_held = hold_ && hold_mode_ != webrtc::kHoldPlayOnly;
        if (!sending_ || send_held || !encoder_) return;
        int16_t silent[kFrame] = {};
        // A muted channel still encodes, with zeros for input, so packets and timestamps run on
        // without a gap.
        const int16_t* in = input_mute_ ? silent : frame16k;
        if (up_) {
            // Room for 10 ms at up to three times the device rate (480 samples at 48 kHz) and 16
            // samples to spare.
            int16_t buf[kFrame * 3 + 16];
            spx_uint32_t in_len = kFrame, out_len = sizeof buf / sizeof buf[0];
            speex_resampler_process_int(up_, 0, in, &in_len, buf, &out_len);
            pending_.insert(pending_.end(), buf, buf + out_len);
        } else {
            pending_.insert(pending_.end(), in, in + kFrame);
        }
        while (pending_.size() >= size_t(send_codec_.pacsize)) encode_and_queue(&out);
        // Called once per captured frame, which is what lets queue_dtmf_packets count time in
        // steps of 10 ms.
        queue_dtmf_packets(&out);
    }
    // tx_mu_ is released by now: neither the statistics lock nor a slow transport is waited for
    // while holding it.
    count_sent(out);
    flush(out);
}

void voice_channel::count_sent(out_batch& out)
{
    if (out.count == 0) return;
    std::lock_guard lk(mu_);
    for (const auto& p : out)
        if (!p.rtcp) pjmedia_rtcp_tx_rtp(&rtcp_ses_, p.payload_len, p.ts, p.seq);
}

// Encodes one packet from the front of pending_. The caller holds tx_mu_ and has made sure that at
// least pacsize samples are waiting.
void voice_channel::encode_and_queue(out_batch* out)
{
    uint8_t payload[kMaxPacket];
    int n = encoder_->encode(pending_.data(), payload, sizeof payload - 64);
    pending_.erase(pending_.begin(), pending_.begin() + send_codec_.pacsize);
    // Samples at the codec's rate become ticks of its RTP clock: 320 samples at 16 kHz with an 8
    // kHz clock advance the timestamp by 160.
    uint32_t step = uint32_t(send_codec_.pacsize) * uint32_t(codec_rtp_clock(send_codec_)) / uint32_t(send_codec_.plfreq);
    if (n <= 0) {
        PJ_LOG(4, (kSender, "channel %d: encode error for %s", id_, send_codec_.plname));
        // The samples are used up even though nothing is sent, so the timestamp moves on and later
        // audio keeps its place in time.
        ts_ += step;
        return;
    }
    if (red_) {
        red_block prev;
        bool have = last_.pt >= 0;
        if (have) {
            prev.pt = last_.pt;
            // Normally one packet's step, but more when an encode failed in between, since ts_
            // moved on and last_ did not.
            prev.ts_offset = ts_ - last_.ts;
            prev.data = last_.data.data();
            prev.len = last_.data.size();
        }
        const red_block* redundant = have ? &prev : nullptr;
        if (uint8_t* at = queue_rtp(kRedPayloadType, false, red_length(redundant, size_t(n)), out))
            red_write(redundant, send_codec_.pltype, payload, size_t(n), at);
        // Only now may last_ be overwritten: prev.data points into it until red_write has copied
        // the bytes.
        last_.pt = send_codec_.pltype;
        last_.ts = ts_;
        last_.data.assign(payload, payload + n);
    } else if (uint8_t* at = queue_rtp(send_codec_.pltype, false, size_t(n), out)) {
        std::memcpy(at, payload, size_t(n));
    }
    ts_ += step;
}

// Claims a slot in the batch, writes the RTP header and returns where the caller must put its len
// payload bytes, or null when they do not fit or the batch is full. The caller holds tx_mu_.
uint8_t* voice_channel::queue_rtp(int pt, bool marker, size_t len, out_batch* out)
{
    if (PJMEDIA_RTP_HDR_LEN + len > kMaxOutPacket) return nullptr;
    out_packet* p = out->add();
    if (!p) {
        PJ_LOG(2, (kSender, "channel %d: more packets than one frame gives; one dropped", id_));
        return nullptr;
    }
    rtp_.out_ts = ts_;  // the header carries this channel's media clock
    unsigned hl = pjmedia_rtp_encode_rtp(&rtp_, pt, marker ? 1 : 0, unsigned(len), 0, p->data, unsigned(sizeof p->data));
    if (hl == 0 || hl + len > sizeof p->data) {
        // Gives the slot back, so that flush does not send a packet without contents.
        --out->count;
        return nullptr;
    }
    p->rtcp = false;
    p->len = hl + len;
    p->payload_len = unsigned(len);
    p->ts = ts_;
    // Encoding the header has already moved out_seq on, so this packet's number is one less; the
    // 16-bit cast turns a wrap to 0 back into 65535.
    p->seq = pj_uint16_t(rtp_.out_seq - 1);
    return p->data + hl;
}

// RFC 4733: an event goes out every 50 ms with a growing duration, the first with the marker, and its end
// three times.
void voice_channel::queue_dtmf_packets(out_batch* out)
{
    if (dtmf_.event < 0) {
        if (dtmf_queue_.empty()) return;
        dtmf_.event = dtmf_queue_.front();
        dtmf_queue_.pop_front();
        dtmf_.sent = 0;
        dtmf_.ts = ts_;
        dtmf_.sent_ms = 0;
    }
    dtmf_.sent_ms += 10;
    // With 10 ms added per call, packets go out at 50, 100, 150 and 160 ms. Their durations are
    // 400, 800, 1200 and 1280, and the last is sent three times, six packets in all.
    if (dtmf_.sent_ms % kDtmfPacketMs != 0 && dtmf_.sent_ms < kDtmfDurationMs) return;
    int ms = std::min(dtmf_.sent_ms, kDtmfDurationMs);
    bool end = ms >= kDtmfDurationMs;
    uint16_t duration = uint16_t(ms * 8);  // 8 kHz units
    // Event, then the end bit with volume 10 in the low six bits, then the duration with its high
    // octet first.
    uint8_t p[4] = {uint8_t(dtmf_.event), uint8_t((end ? 0x80 : 0) | 10), uint8_t(duration >> 8), uint8_t(duration)};
    uint32_t saved = ts_;
    // queue_rtp stamps packets with ts_, but every packet of an event must carry the event's start
    // time. The audio clock is lent out for the loop and restored after it.
    ts_ = dtmf_.ts;
    for (int i = 0; i < (end ? 3 : 1); ++i, ++dtmf_.sent)
        if (uint8_t* at = queue_rtp(kTelephoneEventPayloadType, dtmf_.sent == 0, sizeof p, out)) std::memcpy(at, p, sizeof p);
    ts_ = saved;
    // Frees the slot; the next queued event starts with the next captured frame.
    if (end) dtmf_.event = -1;
}

void voice_channel::flush(out_batch& out)
{
    if (out.count == 0) return;
    std::lock_guard lk(send_mu_);
    if (!transport_) return;
    for (auto& p : out) {
        std::vector<uint8_t> protected_buf;
        const uint8_t* data = p.data;
        size_t len = p.len;
        if (encryption_) {
            // 64 bytes of room for what the encryption adds to a packet.
            protected_buf.resize(len + 64);
            int out_len = 0;
            if (p.rtcp)
                encryption_->encrypt_rtcp(id_, p.data, protected_buf.data(), int(len), &out_len);
            else
                encryption_->encrypt(id_, p.data, protected_buf.data(), int(len), &out_len);
            // No output means this packet is dropped, not sent in the clear; the rest of the batch
            // goes on.
            if (out_len <= 0) continue;
            data = protected_buf.data();
            len = size_t(out_len);
        }
        if (p.rtcp)
            transport_->SendRTCPPacket(id_, data, len);
        else
            transport_->SendPacket(id_, data, len);
    }
}

void voice_channel::maybe_send_rtcp(int64_t now_ms)
{
    out_batch out;
    {
        std::lock_guard lk(mu_);
        if (!sending_ && !receiving_) return;
        // Zero stands for "not scheduled yet". If the first call comes at 20000 ms, the first
        // report is due at 21000 and the next 5000 ms after the call that sent it, so late calls
        // never cause a burst.
        if (next_rtcp_ms_ == 0) next_rtcp_ms_ = now_ms + 1000;  // the first report a second after the start
        if (now_ms < next_rtcp_ms_) return;
        next_rtcp_ms_ = now_ms + kRtcpIntervalMs;
        out_packet* p = out.add();
        p->rtcp = true;
        unsigned len = 0;
        // The next time is already set, so a failed build is tried again only after a full
        // interval.
        if (pjmedia_rtcp_build_report(&rtcp_ses_, p->data, 256, &len) != PJ_SUCCESS) return;
        p->len = len;
    }
    flush(out);
}

// ---------------------------------------------------------------- receive side

void voice_channel::drop_unsupported(int pt)
{
    ++counters_.unsupported_codec;
    // Each payload type is logged once per channel, while the counter above takes in every dropped
    // packet.
    if (std::find(logged_unsupported_.begin(), logged_unsupported_.end(), pt) == logged_unsupported_.end()) {
        logged_unsupported_.push_back(pt);
        PJ_LOG(3, (kSender, "channel %d: payload type %d has no decoder here; its packets are dropped", id_, pt));
    }
}

int voice_channel::received_rtp(const uint8_t* data, size_t len)
{
    std::vector<uint8_t> plain;
    if (!decrypt(false, data, len, &plain)) {
        ++counters_.decrypt_failed;
        return -1;
    }
    // A successful decryption yields at least one byte, so an empty plain can only mean that there
    // is no encryption.
    return plain.empty() ? handle_rtp(data, len) : handle_rtp(plain.data(), plain.size());
}

int voice_channel::handle_rtp(const uint8_t* data, size_t len)
{
    pjmedia_rtp_hdr hdr;
    unsigned hl = 0;
    const pj_uint8_t* payload = nullptr;
    unsigned plen = 0;
    pjmedia_rtp_session probe{};  // decoding needs no session state
    if (len > 65535 ||
        pjmedia_rtp_decode_rtp(&probe, data, unsigned(len), &hdr, &hl, &payload, &plen, nullptr) != PJ_SUCCESS) {
        if (++counters_.bad_packets == 1) PJ_LOG(3, (kSender, "channel %d: unreadable RTP packet dropped", id_));
        return -1;
    }
    std::lock_guard lk(mu_);
    // While not receiving, a readable packet is dropped with success and leaves the statistics
    // alone.
    if (!receiving_) return 0;
    pjmedia_rtcp_note_rx_rtp(&rtcp_ses_, hdr.seq, hdr.ts, plen);
    pjsua_vid_loss_rt_add(&rtcp_ses_.loss_rt, hdr.seq);
    rtcp_ses_.peer_ssrc = hdr.ssrc;
    bytes_received_ += uint32_t(len);
    ++packets_received_;
    if (hdr.pt == kTelephoneEventPayloadType) {
        // The packets of one event share a timestamp, so its repeats and end packets add nothing.
        // Only the latest timestamp is remembered.
        if (plen >= 4 && int(hdr.ts) != last_event_ts_) {
            last_event_ts_ = int(hdr.ts);
            events_.push_back(payload[0]);
        }
        return 0;
    }
    if (hdr.pt == kRedPayloadType) {
        std::vector<red_block>& blocks = rx_blocks_;
        if (!red_parse(payload, plen, &blocks)) {
            if (++counters_.bad_packets == 1) PJ_LOG(3, (kSender, "channel %d: unreadable RED payload dropped", id_));
            return -1;
        }
        // Blocks are stored in wire order, the primary last. It passes offset 0, which put_payload
        // takes as "not redundant"; a copy whose offset is 0 is therefore raised to 1.
        for (const auto& b : blocks)
            put_payload(b.pt, hdr.ts - b.ts_offset, b.data, b.len, &b != &blocks.back() ? std::max(b.ts_offset, 1u) : 0);
        return 0;
    }
    put_payload(hdr.pt, hdr.ts, payload, plen, 0);
    return 0;
}

// Places one encoded frame in the jitter buffer. It makes the decoder on first use, turns the
// timestamp into 10 ms units, drops duplicates and keeps the loss counters. mu_ must be held.
void voice_channel::put_payload(int pt, uint32_t ts, const uint8_t* data, size_t len, uint32_t red_offset)
{
    const bool redundant = red_offset != 0;
    const webrtc::CodecInst* c = codec_by_pt(pt);
    if (!c) {
        if (++counters_.unknown_pt == 1) PJ_LOG(3, (kSender, "channel %d: unknown payload type %d dropped", id_, pt));
        return;
    }
    if (pt == kTelephoneEventPayloadType || pt == kRedPayloadType) return;  // not nested
    if (!redundant) received_pt_ = pt;
    auto it = decoders_.find(pt);
    if (it == decoders_.end()) {
        auto dec = make_decoder(*c);
        if (!dec) {
            drop_unsupported(pt);
            return;
        }
        it = decoders_.emplace(pt, std::move(dec)).first;
    }
    int clock = codec_rtp_clock(*c);
    if (!have_anchor_ || clock != rx_clock_) {
        // a new stream, or a codec of another clock: timestamps start again from here
        jitter_buffer_reset(jb_);
        fifo_.clear();
        fifo_head_ = 0;
        recent_units_.clear();
        concealed_units_.clear();
        have_anchor_ = true;
        anchor_ts_ = ts;
        anchor_units_ = 0;
        rx_clock_ = clock;
        set_red_margin(0);
    }
    // The signed difference lets a packet from before the anchor count backwards: at a 16 kHz
    // clock, 320 ticks after it is 2 units and 320 ticks before it is -2.
    int64_t units = anchor_units_ + int64_t(int32_t(ts - anchor_ts_)) * 100 / clock;
    if (int32_t(ts - anchor_ts_) > clock * 60) {  // move the anchor forward so the difference never wraps
        anchor_ts_ = ts;
        anchor_units_ = units;
    }
    // Start times of the last 64 stored frames. This catches a packet that came twice, a copy
    // whose primary arrived, and a primary whose copy was already used.
    if (std::find(recent_units_.begin(), recent_units_.end(), units) != recent_units_.end()) return;  // have it
    recent_units_.push_back(units);
    if (recent_units_.size() > 64) recent_units_.pop_front();
    int samples = it->second->duration(data, len);
    // The decoder tells how long the frame lasts: 640 samples at 32 kHz make 2 units. A frame of
    // unknown or very short length still takes up one.
    int span = std::max(1, samples * 100 / it->second->out_rate());
    if (!redundant) {
        // A packet for frames already concealed came late: the path delayed it, it did not lose it.
        for (int64_t u = units; u < units + span; ++u)
            if (auto c = std::find(concealed_units_.begin(), concealed_units_.end(), u); c != concealed_units_.end()) {
                concealed_units_.erase(c);
                ++counters_.late_frames;
            }
    }
    if (redundant) {
        // The copy of a lost packet comes with the next one, its offset later. It is of use only while its
        // frame has not been played (concealed) yet; when it comes too late, the path loses packets and
        // the buffer keeps the redundancy's offset in hand from now on (a lossless path pays no delay).
        const auto due = spx_uint32_t(jitter_buffer_get_pointer_timestamp(jb_));
        // Too late means that the copy's end is not after the next unit to be played: units 10
        // with span 2 is late once the buffer stands at 12. The signed 32-bit difference keeps
        // this right across a wrap.
        if (played_any_ && int32_t(spx_uint32_t(units + span) - due) <= 0) {
            ++counters_.red_too_late;
            // Rounded up to whole units: at 16 kHz an offset of 320 ticks needs 2 units and 321
            // needs 3. The margin only grows until a new stream sets it back to 0.
            const int offset_units = int((int64_t(red_offset) * 100 + clock - 1) / clock);
            set_red_margin(std::max(red_margin_, std::min(offset_units, kMaxRedMarginUnits)));
        } else {
            ++counters_.recovered_by_red;  // it fills a gap in time; a later primary is then a duplicate
        }
    }
    JitterBufferPacket p{};
    p.data = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    p.len = spx_uint32_t(len);
    p.timestamp = spx_uint32_t(units);
    p.span = spx_uint32_t(span);
    p.sequence = 0;
    // The payload type travels with the packet, as decode_next needs it to find the decoder.
    p.user_data = spx_uint32_t(pt);
    // With no destroy callback set, speexdsp copies the bytes, so data need only live until this
    // call returns.
    jitter_buffer_put(jb_, &p);
}

void voice_channel::fifo_push(const int16_t* samples, size_t n)
{
    // what was played already goes before the buffer grows
    if (fifo_head_ > 0 && fifo_.size() + n > fifo_.capacity()) {
        fifo_.erase(fifo_.begin(), fifo_.begin() + std::ptrdiff_t(fifo_head_));
        fifo_head_ = 0;
    }
    fifo_.insert(fifo_.end(), samples, samples + n);
}

void voice_channel::set_red_margin(int units)
{
    red_margin_ = units;
    spx_int32_t m = units;
    jitter_buffer_ctl(jb_, JITTER_BUFFER_SET_MARGIN, &m);
}

// Takes the next 10 ms unit from the jitter buffer and appends its audio to fifo_ at 16 kHz, which
// may be more than one frame. Without audio it appends one frame of silence and returns false;
// out16k then serves only as scratch space.
bool voice_channel::decode_next(int16_t* out16k)
{
    int16_t dec[5760];
    int rate = 16000;
    int n = 0;
    char buf[kMaxPacket];
    JitterBufferPacket p{};
    p.data = buf;
    p.len = sizeof buf;
    spx_int32_t offset = 0;
    int r = jitter_buffer_get(jb_, &p, 1, &offset);
    audio_decoder* d = nullptr;
    if (r == JITTER_BUFFER_OK) {
        auto it = decoders_.find(int(p.user_data));
        if (it != decoders_.end()) {
            d = it->second.get();
            rate = d->out_rate();
            n = d->decode(reinterpret_cast<uint8_t*>(buf), p.len, dec, sizeof dec / sizeof dec[0]);
            if (n < 0) {
                ++counters_.bad_packets;
                // A payload that fails to decode is handled as silence below, so playout keeps its
                // pace.
                n = 0;
            } else {
                last_decoder_pt_ = int(p.user_data);
                played_any_ = true;
            }
        }
    } else if (r == JITTER_BUFFER_MISSING && played_any_) {
        auto it = decoders_.find(last_decoder_pt_);
        if (it != decoders_.end()) {
            d = it->second.get();
            rate = d->out_rate();
            // One unit of concealment at the decoder's own rate, 320 samples at 32 kHz. It comes
            // from the decoder that played last, whose state continues the sound.
            n = d->conceal(dec, rate / 100);
            ++counters_.concealed_frames;
            // Remembered so that put_payload can tell a late packet from a lost one; 256 entries
            // cover 2.56 s. The cast restores the sign of units before the anchor.
            concealed_units_.push_back(int64_t(int32_t(p.timestamp)));
            if (concealed_units_.size() > 256) concealed_units_.pop_front();
        }
    }
    if (n <= 0) {
        std::fill(out16k, out16k + kFrame, int16_t(0));
        fifo_push(out16k, size_t(kFrame));
        return false;
    }
    if (rate == 2 * audiodev::kRate) {
        // down_rate_ is shared with the general converter below, so coming back from another rate
        // clears the filter's old samples first.
        if (down_rate_ != rate) {
            half_.reset();
            down_rate_ = rate;
        }
        // The filter gives one sample for two: 640 in, behind 30 kept from before, make 320 out
        // and leave 30 for the next call.
        int16_t res[halfband_32_to_16::kMaxIn / 2 + 1];
        const int out_len = half_.process(dec, n, res);
        fifo_push(res, size_t(std::max(out_len, 0)));
    } else if (rate != audiodev::kRate) {
        // The converter is kept between frames because it holds filter history, and is made anew
        // only when the rate changes.
        if (!down_ || down_rate_ != rate) {
            if (down_) speex_resampler_destroy(down_);
            int err = 0;
            down_ = speex_resampler_init(1, spx_uint32_t(rate), audiodev::kRate, kResamplerQuality, &err);
            down_rate_ = rate;
        }
        int16_t res[5760];
        spx_uint32_t in_len = spx_uint32_t(n), out_len = sizeof res / sizeof res[0];
        speex_resampler_process_int(down_, 0, dec, &in_len, res, &out_len);
        fifo_push(res, out_len);
    } else {
        fifo_push(dec, size_t(n));
    }
    return true;
}

bool voice_channel::get_playout(int16_t* frame16k)
{
    std::lock_guard lk(mu_);
    bool play_held = hold_ && hold_mode_ != webrtc::kHoldSendOnly;
    if (!playing_) return false;
    // A decode can give less than a frame, so several may be needed. The limit of four ends the
    // loop while mu_ is held; what is still short is filled with zeros below.
    int guard = 0;
    while (fifo_size() < size_t(kFrame) && guard++ < 4) decode_next(frame16k);
    // On hold the audio is still decoded and used up, only silenced, so playout resumes at the
    // present and not with a backlog.
    float g = play_held ? 0.0f : scaling_.load();
    const size_t have = std::min(fifo_size(), size_t(kFrame));
    std::copy_n(fifo_.begin() + std::ptrdiff_t(fifo_head_), have, frame16k);
    std::fill(frame16k + have, frame16k + kFrame, int16_t(0));
    fifo_head_ += have;
    if (fifo_head_ == fifo_.size()) {  // drained: start again at the front, keeping the room
        fifo_.clear();
        fifo_head_ = 0;
    }
    if (g != 1.0f)  // the usual unit scaling leaves the samples as they are
        for (int i = 0; i < kFrame; ++i) frame16k[i] = int16_t(std::clamp(int(std::lround(frame16k[i] * g)), -32768, 32767));
    int64_t energy = 0;
    for (int i = 0; i < kFrame; ++i) energy += std::abs(int(frame16k[i]));
    // Audio the buffer has handed out but nobody has heard is reported back to it before the tick:
    // after a 20 ms packet, one frame played leaves 160 samples, so 1 unit.
    int units_left = int(fifo_size()) / kFrame;
    jitter_buffer_remaining_span(jb_, spx_uint32_t(units_left));
    jitter_buffer_tick(jb_);
    // level 0..9 from the mean absolute amplitude, as the voice engine's meters give it
    int mean = int(energy / kFrame);
    // Each level doubles the threshold, from 32 up to 8192: a mean of 1000 passes 32, 64, 128, 256
    // and 512 but not 1024, so the level is 5.
    unsigned level = 0;
    while (level < 9 && mean > (1 << (level + 5))) ++level;
    output_level_ = level;
    playout_rec_.write(frame16k, kFrame);
    return true;
}

int voice_channel::received_rtcp(const uint8_t* data, size_t len)
{
    std::vector<uint8_t> plain;
    if (!decrypt(true, data, len, &plain)) {
        ++counters_.decrypt_failed;
        return -1;
    }
    if (!plain.empty()) {
        data = plain.data();
        len = plain.size();
    }
    if (len > 65535) return -1;
    std::lock_guard lk(mu_);
    pjmedia_rtcp_parse(&rtcp_ses_, data, unsigned(len));
    // The result tells only that the packet was decrypted and of a possible size, not that its
    // reports could be read.
    return 0;
}

me::RtcpStatistics voice_channel::statistics()
{
    std::lock_guard lk(mu_);
    me::RtcpStatistics s;
    s.fractionLost = rtcp_ses_.last_fraction_lost;
    s.cumulativeLost = rtcp_ses_.stat.rx.loss;
    // Sequence number wraps are added to the highest number seen, so the value goes on rising past
    // 65535.
    s.extendedMax = rtcp_ses_.seq_ctrl.cycles + rtcp_ses_.seq_ctrl.max_seq;
    s.jitterSamples = rtcp_ses_.jitter;
    s.rttMs = int(pjmedia_rtcp_avg_rtt_us(&rtcp_ses_) / 1000);
    s.bytesSent = rtcp_ses_.stat.tx.bytes;
    s.packetsSent = rtcp_ses_.stat.tx.pkt;
    s.bytesReceived = bytes_received_;
    s.packetsReceived = packets_received_;
    return s;
}

std::vector<int> voice_channel::received_events()
{
    std::lock_guard lk(mu_);
    // A copy of the whole list; reading does not clear it, so a later call returns the earlier
    // events again.
    return events_;
}

} // namespace voe
