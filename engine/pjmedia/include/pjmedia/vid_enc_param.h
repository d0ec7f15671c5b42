#pragma once
// The process-wide encoder parameter store: 32-bit values by id, written by the bitrate controller
// and read, without locks, by the encoder, the ports, the jitter buffer and the transmit buffer.
#include "pjmedia/engine_clock.h"

enum pjmedia_vid_enc_param_id {
    PJMEDIA_VID_ENC_PARAM_WIDTH = 1001,
    PJMEDIA_VID_ENC_PARAM_HEIGHT = 1002,
    PJMEDIA_VID_ENC_PARAM_FPS = 1005,
    PJMEDIA_VID_ENC_PARAM_KBPS = 1006,
    PJMEDIA_VID_ENC_PARAM_KEYFRAME = 1007,
    PJMEDIA_VID_ENC_PARAM_GOP_MIN = 1008,
    PJMEDIA_VID_ENC_PARAM_GOP = 1009,
};

// Stores the value for ids 1001, 1002 and 1005 to 1009; -1 for any other id.
int set_video_encoder_param(int id, int value);
// Reads ids 1001, 1002 and 1005 to 1009; -1 otherwise.
int get_video_encoder_param(int id, int* value);

// The controller's schema: each value of 1 or more replaces the stored one; sets the active flag.
void pjmedia_vid_enc_set_schema(int width, int height, int fps, int kbps, int bps);
// 0 and nothing written while no schema was set; else the four values and 1.
int pjmedia_vid_enc_take_schema(int* width, int* height, int* fps, int* kbps);
// The jitter buffer's prefetch limits (2 and 30).
int pjmedia_vid_enc_prefetch_limits(int* min_prefetch, int* max_prefetch);
// The interval the transmit buffer shows in its log (2 ms).
int pjmedia_vid_enc_sleep_interval();
// Asks the encoder for a key frame (parameter 1007): a request that is not forced is ignored
// within 1000 ms of the previous one.
void pjmedia_vid_enc_request_keyframe(const pjm::engine_clock& clock, bool forced);
// Number of key-frame requests that went through.
unsigned pjmedia_vid_enc_keyframe_requests();

namespace pjm {
// Puts the store back to its initial values (the store outlives calls; tests start clean).
void enc_param_store_reset();
} // namespace pjm
