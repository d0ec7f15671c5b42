#include "mediaengine/opus_adapter.h"

#include "fixed_resamplers.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

struct WebRtcOpusEncInst {
    OpusEncoder* encoder = nullptr;
    int channels = 1;
    std::vector<int16_t> scaled;  // the gain is applied here, never to the caller's samples
};

// Two 48 kHz decoders of the same channel count fed the same packets: the master gives the first (left)
// channel, the slave the second (right) one, each through its own resampler to 32 kHz. A mono instance uses
// the master alone.
struct WebRtcOpusDecInst {
    struct side {
        OpusDecoder* decoder = nullptr;
        bool used = false;  // decoded since it was made or reset
        voe::resampler_48_to_32 to32;
    };
    side master, slave;
    int prev_decoded_samples = 960;
    int channels = 1;
};

namespace {
// No device-model table applies on this platform: the gain stays 0 unless a caller sets it.
std::atomic<int> g_input_gain{0};
constexpr int kMaxEncodeSamples = 2880;  // 60 ms at 48 kHz

constexpr int kMaxDecodeSamples = 5760;  // 120 ms at 48 kHz, per channel

// A freshly initialised Opus state probes the processor's features several times over (CPUID in the
// encoder's, the decoder's and their layers' set-ups), and on a virtual machine each probe is a trip to the
// hypervisor: some 45 us for an encoder and 60 us for a decoder, paid on the SIP thread while a call's
// streams start. Opus states are position independent and may be copied byte for byte, so each kind
// (encoder or decoder, rate, channels, application) is initialised once per process and every new coder
// is a copy of that untouched state. The states are malloc'ed and freed with free().
template <class State, class Init>
State* copy_of_fresh(int kind, int rate, int channels, int application, int size, Init init)
{
    static std::mutex mu;
    static std::map<std::array<int, 4>, std::vector<unsigned char>> fresh;  // nodes never move nor change
    if (size <= 0) return nullptr;
    const std::vector<unsigned char>* model = nullptr;
    {
        std::lock_guard lk(mu);
        auto [it, added] = fresh.try_emplace({kind, rate, channels, application});
        if (added) {
            it->second.resize(size_t(size));
            if (init(reinterpret_cast<State*>(it->second.data())) != OPUS_OK) {
                fresh.erase(it);
                return nullptr;
            }
        }
        model = &it->second;
    }
    void* state = std::malloc(size_t(size));
    if (state) std::memcpy(state, model->data(), size_t(size));
    return static_cast<State*>(state);
}

OpusEncoder* encoder_create(int rate, int channels, int application)
{
    return copy_of_fresh<OpusEncoder>(0, rate, channels, application, opus_encoder_get_size(channels),
                                      [&](OpusEncoder* st) { return opus_encoder_init(st, rate, channels, application); });
}

OpusDecoder* decoder_create(int rate, int channels)
{
    return copy_of_fresh<OpusDecoder>(1, rate, channels, 0, opus_decoder_get_size(channels),
                                      [&](OpusDecoder* st) { return opus_decoder_init(st, rate, channels); });
}

bool side_create(WebRtcOpusDecInst::side& s, int channels)
{
    s.decoder = decoder_create(48000, channels);
    s.to32.reset();
    return s.decoder != nullptr;
}

void side_free(WebRtcOpusDecInst::side& s)
{
    std::free(s.decoder);
    s = {};
}

int16_t side_init(WebRtcOpusDecInst* inst, WebRtcOpusDecInst::side& s)
{
    if (!inst || !s.decoder) return -1;
    // A decoder that has not decoded is in the state a reset gives (and the reset probes the processor again).
    if (s.used) opus_decoder_ctl(s.decoder, OPUS_RESET_STATE);
    s.used = false;
    s.to32.reset();
    inst->prev_decoded_samples = 960;
    return 0;
}

// Decodes a payload (null: conceals `max48` samples) with one side's decoder, keeps that side's channel
// (`channel` of the interleaved output) and resamples it to 32 kHz.
int side_decode(const WebRtcOpusDecInst* inst, WebRtcOpusDecInst::side& s, int channel, const uint8_t* encoded,
                int encoded_bytes, int max48, int16_t* decoded)
{
    if (!s.decoder) return -1;
    s.used = true;
    int16_t pcm48[2 * kMaxDecodeSamples];
    const int n = opus_decode(s.decoder, encoded, encoded_bytes, pcm48, std::min(max48, kMaxDecodeSamples), 0);
    if (n <= 0) return -1;
    if (inst->channels == 2)
        for (int i = 0; i < n; ++i) pcm48[i] = pcm48[2 * i + channel];
    // Opus frames are whole multiples of 2.5 ms (120 samples), so the 3:2 step always divides them
    return s.to32.process(pcm48, n, decoded);
}
} // namespace

void WebRtcOpus_SetInputGain(int gain) { g_input_gain = gain; }

int16_t WebRtcOpus_EncoderCreate(WebRtcOpusEncInst** inst, int32_t channels, int32_t sample_rate)
{
    if (!inst) return -1;
    auto* state = new (std::nothrow) WebRtcOpusEncInst;
    if (!state) return -1;
    state->encoder = encoder_create(sample_rate, int(channels),
                                    channels == 1 ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO);
    int loss_err = OPUS_INTERNAL_ERROR;
    if (state->encoder) {
        opus_encoder_ctl(state->encoder, OPUS_SET_COMPLEXITY(10));
        loss_err = opus_encoder_ctl(state->encoder, OPUS_SET_PACKET_LOSS_PERC(30));
    }
    g_input_gain = 0;
    if (state->encoder && loss_err == OPUS_OK) {
        state->channels = int(channels);
        *inst = state;
        return 0;
    }
    std::free(state->encoder);
    delete state;
    return -1;
}

int16_t WebRtcOpus_EncoderFree(WebRtcOpusEncInst* inst)
{
    if (!inst) return -1;
    std::free(inst->encoder);
    delete inst;
    return 0;
}

int16_t WebRtcOpus_Encode(WebRtcOpusEncInst* inst, const int16_t* audio_in, int16_t samples,
                          int16_t length_encoded_buffer, uint8_t* encoded)
{
    if (!inst || samples < 0 || samples > kMaxEncodeSamples) return -1;
    const int16_t* input = audio_in;
    int gain = g_input_gain.load();
    if (gain != 0 && samples > 0) {
        const int values = samples * inst->channels;  // interleaved
        inst->scaled.resize(size_t(values));
        for (int i = 0; i < values; ++i)
            inst->scaled[size_t(i)] = int16_t(std::clamp(int(audio_in[i]) * gain, -32768, 32767));
        input = inst->scaled.data();
    }
    int res = opus_encode(inst->encoder, input, samples, encoded, length_encoded_buffer);
    return res < 1 ? int16_t(-1) : int16_t(res);
}

int16_t WebRtcOpus_SetBitRate(WebRtcOpusEncInst* inst, int32_t rate)
{
    if (!inst) return -1;
    return int16_t(opus_encoder_ctl(inst->encoder, OPUS_SET_BITRATE(rate)));
}

int16_t WebRtcOpus_DecoderCreate(WebRtcOpusDecInst** inst, int channels)
{
    if (!inst || (channels != 1 && channels != 2)) return -1;
    auto* state = new (std::nothrow) WebRtcOpusDecInst;
    if (!state) return -1;
    state->channels = channels;
    if (!side_create(state->master, channels) || (channels == 2 && !side_create(state->slave, channels))) {
        WebRtcOpus_DecoderFree(state);
        return -1;
    }
    *inst = state;
    return 0;
}

int16_t WebRtcOpus_DecoderFree(WebRtcOpusDecInst* inst)
{
    if (!inst) return -1;
    side_free(inst->master);
    side_free(inst->slave);
    delete inst;
    return 0;
}

int16_t WebRtcOpus_DecoderInitNew(WebRtcOpusDecInst* inst) { return inst ? side_init(inst, inst->master) : -1; }

int16_t WebRtcOpus_DecoderInitSlave(WebRtcOpusDecInst* inst) { return inst ? side_init(inst, inst->slave) : -1; }

int16_t WebRtcOpus_DecodeNew(WebRtcOpusDecInst* inst, const uint8_t* encoded, int16_t encoded_bytes, int16_t* decoded,
                             int16_t* audio_type)
{
    if (!inst || !encoded) return -1;
    const int n = side_decode(inst, inst->master, 0, encoded, encoded_bytes, kMaxDecodeSamples, decoded);
    if (n < 0) return -1;
    inst->prev_decoded_samples = n * 3 / 2;
    if (audio_type) *audio_type = 0;
    return int16_t(n);
}

int16_t WebRtcOpus_DecodeSlave(WebRtcOpusDecInst* inst, const uint8_t* encoded, int16_t encoded_bytes, int16_t* decoded,
                               int16_t* audio_type)
{
    if (!inst || !encoded) return -1;
    const int n = side_decode(inst, inst->slave, 1, encoded, encoded_bytes, kMaxDecodeSamples, decoded);
    if (n < 0) return -1;
    if (audio_type) *audio_type = 0;
    return int16_t(n);
}

int16_t WebRtcOpus_DecodePlcMaster(WebRtcOpusDecInst* inst, int16_t* decoded, int16_t number_of_lost_frames)
{
    if (!inst || number_of_lost_frames < 1 || number_of_lost_frames > 12) return -1;
    return int16_t(side_decode(inst, inst->master, 0, nullptr, 0, 480 * number_of_lost_frames, decoded));
}

int16_t WebRtcOpus_DecodePlcSlave(WebRtcOpusDecInst* inst, int16_t* decoded, int16_t number_of_lost_frames)
{
    if (!inst || number_of_lost_frames < 1 || number_of_lost_frames > 12) return -1;
    return int16_t(side_decode(inst, inst->slave, 1, nullptr, 0, 480 * number_of_lost_frames, decoded));
}

int WebRtcOpus_DurationEst(WebRtcOpusDecInst*, const uint8_t* payload, int payload_length_bytes)
{
    int n48 = opus_packet_get_nb_samples(payload, payload_length_bytes, 48000);
    if (n48 < 120 || n48 > 5760) return 0;
    return n48 * 2 / 3;
}
