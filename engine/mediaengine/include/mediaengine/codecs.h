#pragma once
// The voice engine's codec list (VOE_GetCodec follows its order, and so does the SDP offer) and the
// encoders and decoders behind its rows. Opus, L16, PCMU/PCMA (our G.711), G722 (spandsp) encode and
// decode; CN decodes into comfort noise; telephone-event and red are carried by the channel itself. ISAC and
// ILBC have no implementation here: their rows stay in the list, but nothing encodes or decodes them.
#include <webrtc/common_types.h>

#include <cstdint>
#include <memory>
#include <span>

namespace voe {

inline constexpr int kNumCodecs = 23;
extern const webrtc::CodecInst kCodecTable[kNumCodecs];

inline constexpr int kRedPayloadType = 127;
inline constexpr int kTelephoneEventPayloadType = 106;

// The first row with this payload type, or null.
const webrtc::CodecInst* codec_by_pt(int pt);
// A row that carries audio we can encode and decode (not ISAC/ILBC, CN, telephone-event or red).
bool codec_is_encodable(const webrtc::CodecInst& c);
// RTP timestamp clock of a row (G722 counts at 8000 Hz, RFC 3551).
int codec_rtp_clock(const webrtc::CodecInst& c);

// Encodes one packet of mono samples at the row's sampling rate (pacsize samples); stereo rows carry the
// same signal on both channels.
class audio_encoder {
public:
    virtual ~audio_encoder() = default;
    // Returns the encoded length, or -1.
    virtual int encode(const int16_t* pcm, uint8_t* out, size_t out_cap) = 0;
};

// Decodes one payload into mono samples at out_rate(); conceal() makes up samples for a lost one.
class audio_decoder {
public:
    virtual ~audio_decoder() = default;
    virtual int out_rate() const = 0;
    // Returns the samples written (at most out_cap), or -1 for a payload it cannot read.
    virtual int decode(const uint8_t* data, size_t len, int16_t* out, size_t out_cap) = 0;
    virtual int conceal(int16_t* out, int samples) = 0;
    // Duration of a payload in samples at out_rate() (0 when unknown).
    virtual int duration(const uint8_t* data, size_t len) const = 0;
};

std::unique_ptr<audio_encoder> make_encoder(const webrtc::CodecInst& c);
std::unique_ptr<audio_decoder> make_decoder(const webrtc::CodecInst& c);

// G.711 (ITU-T G.711) sample conversions.
uint8_t linear_to_ulaw(int16_t pcm);
int16_t ulaw_to_linear(uint8_t u);
uint8_t linear_to_alaw(int16_t pcm);
int16_t alaw_to_linear(uint8_t a);

} // namespace voe
