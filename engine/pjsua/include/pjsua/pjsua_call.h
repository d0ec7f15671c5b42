#pragma once
// Calls of the user agent: the call setting, media line states and the transport states the call
// layer, the media set-up and the video channels share. Included by pjsua.h.
#include "pjmedia/types.h"
#include "pj/types.h"

#include <cstdint>

constexpr int PJSUA_MAX_CALLS = 64;          // call ids are 0..63
constexpr unsigned PJSUA_MAX_CALL_MEDIA = 16; // media lines of a call
constexpr unsigned PJSUA_MAX_VID_CHANNELS = 16;

// Call setting; pjsua_call_setting_default writes the defaults.
struct pjsua_call_setting {
    std::uint32_t flag = 4;                  // 4: publish disabled media lines
    std::uint32_t req_keyframe_method = 3;   // 1 SIP INFO, 2 RTCP PLI
    std::uint32_t aud_cnt = 1;
    std::uint32_t aud_enabled = 0;
    std::uint32_t vid_cnt = 1;
    std::uint32_t req_auto_answer = 0;       // carried in "ReqAutoAnswer"
    std::uint32_t random_call = 0;
    struct {
        std::int32_t role = 0;               // 0 main, 1 slides, 2 pseudo
        std::int32_t enabled = 0;
    } vid[PJSUA_MAX_VID_CHANNELS];
};
constexpr std::uint32_t PJSUA_CALL_INCLUDE_DISABLED_MEDIA = 4;

enum pjsua_call_media_status {
    PJSUA_CALL_MEDIA_NONE,
    PJSUA_CALL_MEDIA_ACTIVE,
    PJSUA_CALL_MEDIA_LOCAL_HOLD,
    PJSUA_CALL_MEDIA_REMOTE_HOLD,
    PJSUA_CALL_MEDIA_ERROR,
};

// Transport state of a media line.
enum pjsua_med_tp_st {
    PJSUA_MED_TP_NULL = 0,
    PJSUA_MED_TP_CREATING = 1,
    PJSUA_MED_TP_IDLE = 2,
    PJSUA_MED_TP_INIT = 3,
    PJSUA_MED_TP_RUNNING = 4,
    PJSUA_MED_TP_DISABLED = 5,
};

// Result of a media channel set-up (and of one line's transport creation).
struct pjsua_med_tp_state_info {
    unsigned med_idx = 0;
    pjsua_med_tp_st state = PJSUA_MED_TP_NULL;
    pj_status_t status = 0;
    int sip_err_code = 0;
};
