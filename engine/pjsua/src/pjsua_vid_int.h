#pragma once
// What the media update (pjsua_media_update.cpp) and the video and audio channels (pjsua_vid.cpp,
// pjsua_aud.cpp) share inside the user agent.
#include "pjsua_call_rec.h"

#include "pjsua/pjsua_media_backend.h"
#include "pjsua/pjsua_vid.h"

// ---- video channels (pjsua_vid.cpp) -------------------------------------------------------------------
// Creates and connects the line's video stream (capture and render windows); tx_now: start at once.
pj_status_t pjsua_vid_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, pjmedia_vid_stream_info* si,
                                     const pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* remote_sdp,
                                     bool tx_now);
// Moves the line's video or data stream to the new remote address.
pj_status_t pjsua_vid_channel_update_transport(pjsua_call_media* call_med, const pjmedia_vid_stream_info* si);
pj_status_t pjsua_dat_channel_update_transport(pjsua_call_media* call_med, const pjmedia_dat_stream_info* si);
void pjsua_vid_stop_stream(pjsua_call_media* call_med);
pj_status_t pjsua_vid_channel_update_showup(pjsua_call_media* call_med);

// ---- audio side (pjsua_aud.cpp) ------------------------------------------------------------------------
pj_status_t pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, const pjmedia_stream_info* si,
                                     const pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* remote_sdp,
                                     bool start_now);
pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* call_med, const pjmedia_stream_info* si);
pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media* call_med);
pj_status_t pjsua_aud_channel_start_stream(pjsua_call_media* call_med);

namespace pjsua_detail {

// Switches of the media update and the video windows (process-wide).
struct MediaUpdateSettings {
    bool force_restart = false;     // every audio stream restarts on every update
    bool no_preview_reuse = false;  // each stream gets its own capture preview
    bool native_preview = false;    // a camera that can show its own preview does so
    int vid_strategy = 0;           // read by each video stream's bit-rate controller
    int vid_adjust_resolution = 0;  // likewise: whether it may change the picture size
};
MediaUpdateSettings& media_update_settings();

// ---- video windows (pjsua_vid.cpp) --------------------------------------------------------------
// size_from_mcr: a preview without format captures at the size of the local maximum capture id.
pj_status_t create_vid_win(pjsua_vid_win_type type, const pjmedia_format* fmt, int rend_id, int cap_id, bool show,
                           unsigned wnd_flags, pjsua_vid_win_id* id, bool size_from_mcr);
void inc_vid_win(pjsua_vid_win_id wid);
void dec_vid_win(pjsua_vid_win_id wid); // destroys the window at 0
// The preview window of a capture device, or PJSUA_INVALID_ID.
pjsua_vid_win_id vid_preview_get_win(int cap_dev);

// What a window holds (for tests and diagnostics).
struct VidWinView {
    pjsua_vid_win_type type = PJSUA_WND_TYPE_NONE;
    int ref_cnt = 0;
    int preview_cap_id = PJMEDIA_VID_INVALID_DEV;
    pjmedia_vid_port* vp_cap = nullptr;
    pjmedia_vid_port* vp_rend = nullptr;
    pjmedia_vid_tee* tee = nullptr;
    bool preview_native = false;
};
VidWinView vid_win_view(pjsua_vid_win_id wid);

// ---- a call's video, by record (the public operations find the record by id) -----------------------
pj_status_t call_set_vid_strm(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param* param);
// Operations 1 to 3: a changed local description re-offered in a re-INVITE.
pj_status_t call_reoffer_vid(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param& param);
// The description re-offered by operations 1 to 3 (built in pool from the active local one; the new or
// changed line gets a transport first).
pj_status_t vid_reoffer_sdp(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param& param,
                            pj_pool_t* pool, pjmedia_sdp_session** p_sdp);
// Sends a re-INVITE with the description; the INVITE session must be confirmed.
pj_status_t call_reoffer_sdp(Call* call, const pjmedia_sdp_session* sdp);
int call_vid_strm_pause(Call* call, int med_idx, int cmd);
int call_set_remote_video_filter(Call* call, int filter_type);
pj_status_t call_set_remote_video(Call* call, int res_id, int fps, int kbps, bool reset);
pj_status_t call_set_local_video(Call* call, int res_id, int fps, int kbps, bool reset);
pjmedia_vid_stream* call_find_vid_stream(Call* call, int med_idx);

// The media update of one call record (media_channel_update finds the record by id).
pj_status_t media_channel_update_call(Call* call, const pjmedia_sdp_session* local_sdp,
                                      const pjmedia_sdp_session* remote_sdp);

// The video resolution negotiation of one line: fills the profile pair and the negotiated sizes of
// si and sets its codec's encoding and decoding sizes. Needs si->codec_param.
void vid_negotiate_resolution(const Call* call, pjmedia_vid_stream_info* si);

// Writes "Failed|call_id(%d), media(%d), ret(%d)"-style event-log lines and the media failure
// notification (on_call_sdp_neg_failed with (call, 0 audio / 1 video, 1)).
void media_failure(const Call* call, unsigned med_idx, int media_kind, const char* tag, const char* event_text,
                   pj_status_t status, const char* log_fmt);

// Whether the INVITE session is connecting or confirmed (streams start at once).
bool call_media_start_now(const Call* call);

// The account of the call (null when the call has none).
const pjsua_acc_config* call_acc_cfg(const Call* call);

} // namespace pjsua_detail
