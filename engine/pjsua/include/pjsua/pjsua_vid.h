#pragma once
// Video of the user agent: windows (capture previews and render windows), the operations on a call's
// video stream, the requests that ask the peer to change its video, and the statistics of the call
// report. Streams are started by the media update after each offer/answer; the streams, ports and
// tee themselves come from the media backend (pjsua_media_backend.h).
//
// Threads: every operation here takes the user-agent lock itself (it is recursive).
#include "pjsua/pjsua.h"
#include "pjsua/pjsua_media_backend.h"

using pjsua_vid_win_id = int;
constexpr int PJSUA_MAX_VID_WINS = 16;

enum pjsua_vid_win_type { PJSUA_WND_TYPE_NONE = 0, PJSUA_WND_TYPE_PREVIEW = 1, PJSUA_WND_TYPE_STREAM = 2 };

// Operations of pjsua_call_set_vid_strm.
enum pjsua_call_vid_strm_op : int {
    PJSUA_CALL_VID_STRM_NO_OP = 0,
    PJSUA_CALL_VID_STRM_ADD = 1,            // a new video line, re-offered
    PJSUA_CALL_VID_STRM_REMOVE = 2,         // the line deactivated, re-offered
    PJSUA_CALL_VID_STRM_CHANGE_DIR = 3,     // the line's direction replaced, re-offered
    PJSUA_CALL_VID_STRM_CHANGE_CAP_DEV = 4, // the running stream moved to another camera
    PJSUA_CALL_VID_STRM_START_TRANSMIT = 5,
    PJSUA_CALL_VID_STRM_STOP_TRANSMIT = 6,
    PJSUA_CALL_VID_STRM_START_RECEIVE = 7,
    PJSUA_CALL_VID_STRM_STOP_RECEIVE = 8,
    PJSUA_CALL_VID_STRM_SEND_KEYFRAME = 9,
};

struct pjsua_call_vid_strm_op_param {
    int med_idx = -1;                           // -1: the first video line (with a direction for 5..8)
    pjmedia_dir dir = PJMEDIA_DIR_ENCODING_DECODING;
    int cap_dev = PJMEDIA_VID_DEFAULT_CAPTURE_DEV; // operation 4; the default: the account's camera
};

// Starts the render port when it is not running and shows, and hides or shows the window.
// PJ_EINVAL for an unknown window or one without render port.
pj_status_t pjsua_vid_win_set_show(pjsua_vid_win_id wid, bool show);

// Operations on a call's video (param null: the defaults). PJ_EINVALIDOP for an unknown operation,
// PJ_ENOTFOUND when the call has no matching video line.
pj_status_t pjsua_call_set_vid_strm(pjsua_call_id call_id, pjsua_call_vid_strm_op op,
                                    const pjsua_call_vid_strm_op_param* param);
// Sends stream command cmd (0..11) to the peer; 2 also pauses this side's encoder, 3 resumes it.
// Returns the command channel's answer (1 sent, 2 not yet possible, 0 unknown command), 2 when the
// call has no video stream.
int pjsua_call_vid_strm_pause(pjsua_call_id call_id, int med_idx, int cmd);
// Asks the peer to apply a video filter; 65535 when the call has no video stream.
int pjsua_call_set_remote_video_filter(pjsua_call_id call_id, int filter_type);
// Asks the peer for a resolution (sent as 8 bits), frame rate and bit rate; reset: 255, 255, 65535.
// PJ_ENOTFOUND when the call has no video stream.
pj_status_t pjsua_call_set_remote_video(pjsua_call_id call_id, int res_id, int fps, int kbps);
pj_status_t pjsua_call_reset_remote_video(pjsua_call_id call_id);
// Limits this side's encoder through the stream's bit-rate controller; reset: 255, 255, 65535.
pj_status_t pjsua_call_set_local_video(pjsua_call_id call_id, int res_id, int fps, int kbps);
pj_status_t pjsua_call_reset_local_video(pjsua_call_id call_id);
// The stream of line med_idx, or (med_idx -1) of the first video line with a direction; null when none.
pjmedia_vid_stream* pjsua_call_find_vid_stream(pjsua_call_id call_id, int med_idx);

// Call report values: audio maximum delay and loss (stored by the voice path) with the video delay,
// loss and bit rate of the last stopped video stream. Any output may be null.
void pjsua_vid_get_bi_info(int* aud_delay, int* vid_delay, float* aud_loss, float* vid_loss, int* vid_bitrate);
void pjsua_export_set_bi_audio_info(int max_delay, float loss);
// The render counters of the last stopped video stream (the fourth as 100 times its count per second).
pjmedia_vid_render_stat pjsua_vid_get_render_stat();
