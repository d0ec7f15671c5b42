#include "mediaengine/codecs.h"
#include "mediaengine/opus_adapter.h"

extern "C" {
#include <spandsp.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <strings.h>
#include <vector>

namespace voe {

const webrtc::CodecInst kCodecTable[kNumCodecs] = {
    {83, "opus", 16000, 320, 1, 32000},  {82, "opus", 8000, 160, 1, 13000},    {120, "opus", 48000, 960, 1, 32000},
    {103, "ISAC", 16000, 480, 1, 32000}, {107, "L16", 8000, 80, 1, 128000},    {108, "L16", 16000, 160, 1, 256000},
    {109, "L16", 32000, 320, 1, 512000}, {111, "L16", 8000, 80, 2, 128000},    {112, "L16", 16000, 160, 2, 256000},
    {113, "L16", 32000, 320, 2, 512000}, {0, "PCMU", 8000, 160, 1, 64000},     {8, "PCMA", 8000, 160, 1, 64000},
    {110, "PCMU", 8000, 160, 2, 64000},  {118, "PCMA", 8000, 160, 2, 64000},   {102, "ILBC", 8000, 240, 1, 13300},
    {9, "G722", 16000, 320, 1, 64000},   {119, "G722", 16000, 320, 2, 64000},  {13, "CN", 8000, 240, 1, 0},
    {98, "CN", 16000, 480, 1, 0},        {99, "CN", 32000, 960, 1, 0},         {100, "CN", 48000, 1440, 1, 0},
    {106, "telephone-event", 8000, 240, 1, 0}, {127, "red", 8000, 0, 1, 0},
};

namespace {

bool named(const webrtc::CodecInst& c, const char* n) { return strcasecmp(c.plname, n) == 0; }

// ---- G.711 (segment search as in the ITU reference) ----
constexpr int kUlawBias = 0x84;

// The μ-law segment of a biased magnitude: 0 below 256, then one more per doubling.
int top_segment(int v)
{
    int seg = 0;
    for (v >>= 8; v > 0 && seg < 7; v >>= 1) ++seg;
    return seg;
}

} // namespace

uint8_t linear_to_ulaw(int16_t pcm)
{
    int v = pcm;
    int mask = 0xFF;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    v = std::min(v, 32635) + kUlawBias;
    int seg = top_segment(v);
    int uval = (seg << 4) | ((v >> (seg + 3)) & 0xF);
    return uint8_t(uval ^ mask);
}

int16_t ulaw_to_linear(uint8_t u)
{
    u = uint8_t(~u);
    int t = ((u & 0x0F) << 3) + kUlawBias;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (kUlawBias - t) : (t - kUlawBias));
}

uint8_t linear_to_alaw(int16_t pcm)
{
    int v = pcm;
    int mask = 0xD5;
    if (v < 0) {
        v = -v - 1;
        mask = 0x55;
    }
    v = std::min(v, 32767);
    int seg = 0;
    for (int t = v >> 8; t > 0 && seg < 7; t >>= 1) ++seg;
    int aval = seg << 4;
    aval |= seg < 1 ? (v >> 4) & 0xF : (v >> (seg + 3)) & 0xF;
    return uint8_t(aval ^ mask);
}

int16_t alaw_to_linear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

const webrtc::CodecInst* codec_by_pt(int pt)
{
    for (const auto& c : kCodecTable)
        if (c.pltype == pt) return &c;
    return nullptr;
}

bool codec_is_encodable(const webrtc::CodecInst& c)
{
    return named(c, "opus") || named(c, "L16") || named(c, "PCMU") || named(c, "PCMA") || named(c, "G722");
}

int codec_rtp_clock(const webrtc::CodecInst& c) { return named(c, "G722") ? 8000 : c.plfreq; }

namespace {

// Repeats the last decoded 10 ms with a fading gain: the concealment of the sample codecs.
class fade_concealer {
public:
    void remember(const int16_t* pcm, int n)
    {
        if (n <= 0) return;
        int keep = std::min(n, int(last_.size()));
        std::copy(pcm + n - keep, pcm + n, last_.end() - keep);
        gain_ = 1.0f;
    }
    int conceal(int16_t* out, int samples)
    {
        for (int i = 0; i < samples; ++i) {
            if (i % period_ == 0) gain_ *= 0.7f;
            out[i] = int16_t(last_[size_t(last_.size() - period_ + (i % period_))] * gain_);
        }
        return samples;
    }
    void set_period(int samples)
    {
        period_ = samples;
        last_.assign(size_t(samples), 0);
    }

private:
    std::vector<int16_t> last_ = std::vector<int16_t>(80, 0);
    int period_ = 80;
    float gain_ = 1.0f;
};

class opus_encoder final : public audio_encoder {
public:
    explicit opus_encoder(const webrtc::CodecInst& c) : c_(c)
    {
        if (WebRtcOpus_EncoderCreate(&enc_, c.channels, c.plfreq) == 0) WebRtcOpus_SetBitRate(enc_, c.rate);
    }
    ~opus_encoder() override
    {
        if (enc_) WebRtcOpus_EncoderFree(enc_);
    }
    bool ok() const { return enc_ != nullptr; }
    int encode(const int16_t* pcm, uint8_t* out, size_t out_cap) override
    {
        return WebRtcOpus_Encode(enc_, pcm, int16_t(c_.pacsize), int16_t(std::min<size_t>(out_cap, 7680)), out);
    }

private:
    webrtc::CodecInst c_;
    WebRtcOpusEncInst* enc_ = nullptr;
};

class opus_decoder final : public audio_decoder {
public:
    opus_decoder()
    {
        if (WebRtcOpus_DecoderCreate(&dec_, 1) == 0) WebRtcOpus_DecoderInitNew(dec_);
    }
    ~opus_decoder() override
    {
        if (dec_) WebRtcOpus_DecoderFree(dec_);
    }
    bool ok() const { return dec_ != nullptr; }
    int out_rate() const override { return 32000; }
    int decode(const uint8_t* data, size_t len, int16_t* out, size_t out_cap) override
    {
        int n = duration(data, len);
        if (n <= 0 || size_t(n) > out_cap || len > 32767) return -1;
        int16_t type = 0;
        return WebRtcOpus_DecodeNew(dec_, data, int16_t(len), out, &type);
    }
    int conceal(int16_t* out, int samples) override
    {
        int done = 0;
        while (done + 320 <= samples) {
            int n = WebRtcOpus_DecodePlcMaster(dec_, out + done, 1);
            if (n <= 0) break;
            done += n;
        }
        std::fill(out + done, out + samples, int16_t(0));
        return samples;
    }
    int duration(const uint8_t* data, size_t len) const override
    {
        return len > 0 && len < 32768 ? WebRtcOpus_DurationEst(dec_, data, int(len)) : 0;
    }

private:
    WebRtcOpusDecInst* dec_ = nullptr;
};

// G.711's concealment after ITU-T G.711 Appendix I (8 kHz): when a packet is missing, the pitch period of the
// last good speech is found by normalised cross-correlation (5 to 15 ms) and its last period repeated, the join
// between repeats and the join to the last good sample smoothed by overlap-add over a quarter period; the made-up
// sound keeps its level for 10 ms, then fades by a fifth every 10 ms and is silent after 60 ms. The first good
// packet after a loss is blended in from the made-up sound over 4 ms, 4 ms more per further 10 ms lost (at most
// 10 ms). Unlike the reference, good packets pass without its 3.75 ms delay: instead of overlap-adding the good
// sound's tail, the made-up sound starts shifted by the step at the join, the shift fading over a quarter period.
class g711_concealer {
public:
    void remember(int16_t* pcm, int n)
    {
        if (n <= 0) return;
        if (missing_ > 0) blend_in(pcm, n);
        missing_ = 0;
        push_history(pcm, n);
    }
    int conceal(int16_t* out, int samples)
    {
        if (missing_ == 0) start_loss();
        for (int i = 0; i < samples; ++i, ++missing_) {
            float v = float(period_buf_[size_t(pos_)]) * gain_at(missing_);
            if (missing_ < overlap_) {  // the step at the join to the good sound, faded out
                const float w = float(missing_ + 1) / float(overlap_ + 1);
                v += join_offset_ * (1 - w);
            }
            out[i] = int16_t(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
            if (++pos_ == period_) pos_ = 0;
        }
        return samples;
    }

private:
    static constexpr int kPitchMin = 40, kPitchMax = 120, kCorrLen = 160;  // 5 ms, 15 ms, 20 ms at 8 kHz
    static constexpr size_t kHistory = size_t(kCorrLen + kPitchMax);
    static constexpr int kHoldSamples = 80, kSilentAfter = 480;  // 10 ms at full level, silent after 60 ms

    static float gain_at(int missing)
    {
        if (missing < kHoldSamples) return 1.0f;
        if (missing >= kSilentAfter) return 0.0f;
        return 1.0f - float(missing - kHoldSamples) / float(kSilentAfter - kHoldSamples);
    }
    void push_history(const int16_t* pcm, int n)
    {
        const size_t k = std::min(size_t(n), kHistory);
        std::move(history_.begin() + ptrdiff_t(k), history_.end(), history_.begin());
        std::copy(pcm + n - ptrdiff_t(k), pcm + n, history_.end() - ptrdiff_t(k));
    }
    int find_pitch() const
    {
        const int16_t* x = history_.data() + kHistory - kCorrLen;  // the last 20 ms
        double best = -1;
        int pitch = kPitchMin;
        for (int lag = kPitchMin; lag <= kPitchMax; ++lag) {
            double xy = 0, yy = 0;
            for (int i = 0; i < kCorrLen; ++i) {
                xy += double(x[i]) * x[i - lag];
                yy += double(x[i - lag]) * x[i - lag];
            }
            const double score = yy > 0 ? xy / std::sqrt(yy) : 0;
            if (score > best * 1.0001) {
                best = score;
                pitch = lag;
            }
        }
        return pitch;
    }
    // The last period, its last quarter faded into the period before it, so that each repeat's end leads
    // into the next repeat's start as the sound did one period earlier.
    void start_loss()
    {
        period_ = find_pitch();
        overlap_ = period_ / 4;
        period_buf_.assign(history_.end() - period_, history_.end());
        const int16_t* earlier = history_.data() + kHistory - 2 * size_t(period_);
        for (int i = period_ - overlap_; i < period_; ++i) {
            const float w = float(i - (period_ - overlap_) + 1) / float(overlap_ + 1);
            period_buf_[size_t(i)] = int16_t(std::lround(float(period_buf_[size_t(i)]) * (1 - w) + float(earlier[i]) * w));
        }
        // the first repeat follows the last good sample as the period's start followed its own predecessor
        join_offset_ = float(history_[kHistory - 1]) - float(history_[kHistory - 1 - size_t(period_)]);
        pos_ = 0;
    }
    void blend_in(int16_t* pcm, int n)
    {
        const int extra = std::max(0, (missing_ - 1) / kHoldSamples);  // further 10 ms periods lost
        const int len = std::min({n, 32 + 32 * extra, 80});
        for (int i = 0; i < len; ++i, ++missing_) {
            const float made_up = float(period_buf_[size_t(pos_)]) * gain_at(missing_);
            if (++pos_ == period_) pos_ = 0;
            const float w = float(i + 1) / float(len + 1);
            pcm[i] = int16_t(std::lround(std::clamp(float(pcm[i]) * w + made_up * (1 - w), -32768.0f, 32767.0f)));
        }
    }

    std::vector<int16_t> history_ = std::vector<int16_t>(kHistory, 0);
    std::vector<int16_t> period_buf_;
    int period_ = kPitchMin, overlap_ = 0, pos_ = 0;
    int missing_ = 0;  // samples made up since the last good one
    float join_offset_ = 0;
};

// Per-sample codecs (L16, G.711): the stereo rows interleave the channels sample by sample.
class sample_encoder final : public audio_encoder {
public:
    explicit sample_encoder(const webrtc::CodecInst& c) : c_(c), l16_(named(c, "L16")), ulaw_(named(c, "PCMU")) {}
    int encode(const int16_t* pcm, uint8_t* out, size_t out_cap) override
    {
        size_t per = l16_ ? 2u : 1u;
        size_t need = size_t(c_.pacsize) * size_t(c_.channels) * per;
        if (need > out_cap) return -1;
        uint8_t* p = out;
        for (int i = 0; i < c_.pacsize; ++i)
            for (int ch = 0; ch < c_.channels; ++ch) {
                if (l16_) {
                    *p++ = uint8_t(uint16_t(pcm[i]) >> 8);
                    *p++ = uint8_t(pcm[i]);
                } else {
                    *p++ = ulaw_ ? linear_to_ulaw(pcm[i]) : linear_to_alaw(pcm[i]);
                }
            }
        return int(need);
    }

private:
    webrtc::CodecInst c_;
    bool l16_, ulaw_;
};

class sample_decoder final : public audio_decoder {
public:
    explicit sample_decoder(const webrtc::CodecInst& c) : c_(c), l16_(named(c, "L16")), ulaw_(named(c, "PCMU"))
    {
        plc_.set_period(c.plfreq / 100);
    }
    int out_rate() const override { return c_.plfreq; }
    int decode(const uint8_t* data, size_t len, int16_t* out, size_t out_cap) override
    {
        int n = duration(data, len);
        if (n <= 0 || size_t(n) > out_cap) return -1;
        size_t stride = (l16_ ? 2u : 1u) * size_t(c_.channels);
        for (int i = 0; i < n; ++i) {
            const uint8_t* s = data + size_t(i) * stride;  // the first channel
            out[i] = l16_ ? int16_t(uint16_t(s[0] << 8 | s[1])) : ulaw_ ? ulaw_to_linear(s[0]) : alaw_to_linear(s[0]);
        }
        if (l16_)
            plc_.remember(out, n);
        else
            g711_plc_.remember(out, n);
        return n;
    }
    int conceal(int16_t* out, int samples) override
    {
        return l16_ ? plc_.conceal(out, samples) : g711_plc_.conceal(out, samples);
    }
    int duration(const uint8_t*, size_t len) const override
    {
        return int(len / ((l16_ ? 2u : 1u) * size_t(c_.channels)));
    }

private:
    webrtc::CodecInst c_;
    bool l16_, ulaw_;
    fade_concealer plc_;       // L16
    g711_concealer g711_plc_;  // PCMU, PCMA
};

// G.722 at 64 kbit/s; the stereo row interleaves the two channels' octets.
class g722_encoder final : public audio_encoder {
public:
    explicit g722_encoder(const webrtc::CodecInst& c) : c_(c), st_(g722_encode_init(nullptr, 64000, 0)) {}
    ~g722_encoder() override { g722_encode_free(st_); }
    int encode(const int16_t* pcm, uint8_t* out, size_t out_cap) override
    {
        size_t octets = size_t(c_.pacsize) / 2;
        if (octets * size_t(c_.channels) > out_cap || !st_) return -1;
        buf_.resize(octets);
        int n = g722_encode(st_, buf_.data(), pcm, c_.pacsize);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < c_.channels; ++ch) out[size_t(i) * size_t(c_.channels) + size_t(ch)] = buf_[size_t(i)];
        return n * c_.channels;
    }

private:
    webrtc::CodecInst c_;
    g722_encode_state_t* st_;
    std::vector<uint8_t> buf_;
};

class g722_decoder final : public audio_decoder {
public:
    explicit g722_decoder(const webrtc::CodecInst& c) : c_(c), st_(g722_decode_init(nullptr, 64000, 0))
    {
        plc_.set_period(160);
    }
    ~g722_decoder() override { g722_decode_free(st_); }
    int out_rate() const override { return 16000; }
    int decode(const uint8_t* data, size_t len, int16_t* out, size_t out_cap) override
    {
        int n = duration(data, len);
        if (n <= 0 || size_t(n) > out_cap || !st_) return -1;
        buf_.resize(size_t(n) / 2);
        for (size_t i = 0; i < buf_.size(); ++i) buf_[i] = data[i * size_t(c_.channels)];
        int got = g722_decode(st_, out, buf_.data(), int(buf_.size()));
        plc_.remember(out, got);
        return got;
    }
    int conceal(int16_t* out, int samples) override { return plc_.conceal(out, samples); }
    int duration(const uint8_t*, size_t len) const override { return int(len / size_t(c_.channels)) * 2; }

private:
    webrtc::CodecInst c_;
    g722_decode_state_t* st_;
    std::vector<uint8_t> buf_;
    fade_concealer plc_;
};

// RFC 3389 comfort noise: white noise at the level of the payload's first octet (-dBov), for one row's
// packet time; a lost CN packet repeats the noise.
class cn_decoder final : public audio_decoder {
public:
    explicit cn_decoder(const webrtc::CodecInst& c) : c_(c) {}
    int out_rate() const override { return c_.plfreq; }
    int decode(const uint8_t* data, size_t len, int16_t* out, size_t out_cap) override
    {
        if (len < 1) return -1;
        int level = data[0] & 0x7F;
        amplitude_ = 32767.0f * std::pow(10.0f, -float(level) / 20.0f);
        int n = std::min<int>(c_.pacsize, int(out_cap));
        return conceal(out, n);
    }
    int conceal(int16_t* out, int samples) override
    {
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < samples; ++i) out[i] = int16_t(d(rng_) * amplitude_);
        return samples;
    }
    int duration(const uint8_t*, size_t) const override { return c_.pacsize; }

private:
    webrtc::CodecInst c_;
    float amplitude_ = 0;
    std::minstd_rand rng_{1};
};

} // namespace

std::unique_ptr<audio_encoder> make_encoder(const webrtc::CodecInst& c)
{
    if (named(c, "opus")) {
        auto e = std::make_unique<opus_encoder>(c);
        return e->ok() ? std::move(e) : nullptr;
    }
    if (named(c, "L16") || named(c, "PCMU") || named(c, "PCMA")) return std::make_unique<sample_encoder>(c);
    if (named(c, "G722")) return std::make_unique<g722_encoder>(c);
    return nullptr;
}

std::unique_ptr<audio_decoder> make_decoder(const webrtc::CodecInst& c)
{
    if (named(c, "opus")) {
        auto d = std::make_unique<opus_decoder>();
        return d->ok() ? std::move(d) : nullptr;
    }
    if (named(c, "L16") || named(c, "PCMU") || named(c, "PCMA")) return std::make_unique<sample_decoder>(c);
    if (named(c, "G722")) return std::make_unique<g722_decoder>(c);
    if (named(c, "CN")) return std::make_unique<cn_decoder>(c);
    return nullptr;
}

} // namespace voe
