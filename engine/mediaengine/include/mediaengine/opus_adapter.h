#pragma once
// Opus through the voice engine's adapter functions. The encoder runs at the sampling rate of the codec
// row that uses it, with complexity 10 and 30 % expected packet loss; the decoders run at 48 kHz and their
// output is resampled to 32 kHz, the rate the jitter buffer's Opus decoders deliver. A decoder instance holds
// a master and, for two channels, a slave decoder, each with its own resampler: both are given every packet
// of a stereo stream, the master delivers its first (left) channel and the slave its second (right) one.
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

// channels: 1 (the master alone) or 2 (master and slave).
int16_t WebRtcOpus_DecoderCreate(WebRtcOpusDecInst** inst, int channels);
int16_t WebRtcOpus_DecoderFree(WebRtcOpusDecInst* inst);
// Reset the master or the slave decoder and its resampler; -1 for the slave of a mono instance.
int16_t WebRtcOpus_DecoderInitNew(WebRtcOpusDecInst* inst);
int16_t WebRtcOpus_DecoderInitSlave(WebRtcOpusDecInst* inst);
// Decode one payload, the master its first channel, the slave its second; return the samples written at
// 32 kHz (one channel), or -1 (the slave of a mono instance: -1).
int16_t WebRtcOpus_DecodeNew(WebRtcOpusDecInst* inst, const uint8_t* encoded, int16_t encoded_bytes, int16_t* decoded,
                             int16_t* audio_type);
int16_t WebRtcOpus_DecodeSlave(WebRtcOpusDecInst* inst, const uint8_t* encoded, int16_t encoded_bytes, int16_t* decoded,
                               int16_t* audio_type);
// Conceal `number_of_lost_frames` 10 ms frames of the master's or the slave's channel; return the samples
// written at 32 kHz.
int16_t WebRtcOpus_DecodePlcMaster(WebRtcOpusDecInst* inst, int16_t* decoded, int16_t number_of_lost_frames);
int16_t WebRtcOpus_DecodePlcSlave(WebRtcOpusDecInst* inst, int16_t* decoded, int16_t number_of_lost_frames);
// Samples at 32 kHz the payload decodes to (0 when its 48 kHz count is outside 120..5760).
int WebRtcOpus_DurationEst(WebRtcOpusDecInst* inst, const uint8_t* payload, int payload_length_bytes);
