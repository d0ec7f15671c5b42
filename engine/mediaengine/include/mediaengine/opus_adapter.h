#pragma once
// Opus through the voice engine's adapter functions. The encoder runs at the sampling rate of the codec
// row that uses it, with complexity 10 and 30 % expected packet loss; the decoders run at 48 kHz and their
// output is resampled to 32 kHz, the rate the jitter buffer's Opus decoders deliver.
#include <cstddef>
#include <cstdint>

struct WebRtcOpusEncInst;
struct WebRtcOpusDecInst;

int16_t WebRtcOpus_EncoderCreate(WebRtcOpusEncInst** inst, int32_t channels, int32_t sample_rate);
int16_t WebRtcOpus_EncoderFree(WebRtcOpusEncInst* inst);
// Encodes `samples` samples per channel (at most 2880); the caller's samples are never changed.
int16_t WebRtcOpus_Encode(WebRtcOpusEncInst* inst, const int16_t* audio_in, int16_t samples, int16_t length_encoded_buffer,
                          uint8_t* encoded);
int16_t WebRtcOpus_SetBitRate(WebRtcOpusEncInst* inst, int32_t rate);
// The gain applied to the encoder's input (0 = none); the same for every encoder of the process.
void WebRtcOpus_SetInputGain(int gain);

int16_t WebRtcOpus_DecoderCreate(WebRtcOpusDecInst** inst, int channels);
int16_t WebRtcOpus_DecoderFree(WebRtcOpusDecInst* inst);
int16_t WebRtcOpus_DecoderInitNew(WebRtcOpusDecInst* inst);
// Decodes one payload; returns the samples written at 32 kHz, or -1.
int16_t WebRtcOpus_DecodeNew(WebRtcOpusDecInst* inst, const uint8_t* encoded, int16_t encoded_bytes, int16_t* decoded,
                             int16_t* audio_type);
// Conceals `number_of_lost_frames` 10 ms frames; returns the samples written at 32 kHz.
int16_t WebRtcOpus_DecodePlcMaster(WebRtcOpusDecInst* inst, int16_t* decoded, int16_t number_of_lost_frames);
// Samples at 32 kHz the payload decodes to (0 when its 48 kHz count is outside 120..5760).
int WebRtcOpus_DurationEst(WebRtcOpusDecInst* inst, const uint8_t* payload, int payload_length_bytes);
