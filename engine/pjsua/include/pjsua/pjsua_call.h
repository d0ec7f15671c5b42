#pragma once
// Calls of the user agent: the call setting, media line states and the transport states the call
// layer, the media set-up and the video channels share, and the call operations. Included by pjsua.h.
//
// Call ids are 0..max_calls-1 (pjsua_config::max_calls, at most 64); every operation refuses any
// other id with PJ_EINVAL. Operations on an existing call take the user-agent lock and then the
// call's dialog lock (acquire_call: retried for up to 2000 ms, then PJ_ETIMEDOUT). Callbacks run on the
// worker and timer threads with the call's dialog locked; they must not wait for another thread
// that calls into the user agent.
#include "pjmedia-srtp/transport_srtp.h"
#include "pjmedia/transport.h"
#include "pjmedia/types.h"
#include "pjlib/types.h"
#include "pjsip-ua/sip_inv.h"

#include <cstdint>
#include <string>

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

// ---- call operations -------------------------------------------------------------------------------
using pjsua_acc_id = int;
using pjsua_call_id = int;
struct pjsua_msg_data;

// One media line as the call information reports it.
struct pjsua_call_media_info {
    unsigned index = 0;
    pjmedia_type type = PJMEDIA_TYPE_NONE;
    pjmedia_dir dir = PJMEDIA_DIR_NONE;
    pjsua_call_media_status status = PJSUA_CALL_MEDIA_NONE;
};

struct pjsua_call_info {
    pjsua_call_id id = -1;
    pjsip_role_e role = PJSIP_ROLE_UAC;
    pjsua_acc_id acc_id = -1;
    std::string local_info;     // the local party (From of a call we placed)
    std::string local_contact;
    std::string remote_info;
    std::string remote_contact;
    std::string remote_target;  // the dialog's remote target, at most 128 characters
    std::string call_id;        // Call-ID
    pjsua_call_setting setting;
    pjsip_inv_state state = PJSIP_INV_STATE_NULL;
    int cancelling = 0;         // the INVITE session is cancelling (0 without a session)
    std::string state_text;
    int last_status = 0;
    std::string last_status_text;
    pjsua_call_media_status media_status = PJSUA_CALL_MEDIA_NONE;
    unsigned rem_aud_cnt = 0;
    unsigned rem_vid_cnt = 0;
    unsigned media_cnt = 0;
    pjsua_call_media_info media[PJSUA_MAX_CALL_MEDIA];
    pj_time_val connect_duration{};
    pj_time_val total_duration{};
    int any_channel = 0;        // the incoming INVITE asked for any channel ("earlyMedia")
};

// Clears the setting and writes the defaults of the struct.
void pjsua_call_setting_default(pjsua_call_setting* opt);

// Starts an outgoing call; the INVITE goes out once the media transports are ready. PJ_EINVALIDOP
// for an invalid account, PJ_ETOOMANY without a free slot, PJSIP_EINVALIDREQURI for a destination that
// does not parse.
pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const std::string& dst_uri, const pjsua_call_setting* opt,
                                 void* user_data, const pjsua_msg_data* msg_data, pjsua_call_id* p_call_id);
pj_status_t pjsua_call_answer(pjsua_call_id call_id, unsigned code, const std::string& reason,
                              const pjsua_msg_data* msg_data);
// A final answer given while the media set-up runs is sent when it completes.
pj_status_t pjsua_call_answer2(pjsua_call_id call_id, const pjsua_call_setting* opt, unsigned code,
                               const std::string& reason, const pjsua_msg_data* msg_data);
// code 0: 200 for a confirmed call, 603 for an unanswered incoming call, else 487.
pj_status_t pjsua_call_hangup(pjsua_call_id call_id, unsigned code, const std::string& reason,
                              const pjsua_msg_data* msg_data);
void pjsua_call_hangup_all();
// The path of the call's first audio line (a pjmedia_tp_channel_type: 1 direct private, 2 direct public,
// 3 relay...); 0 for a call without one, or a transport that reports none.
int pjsua_call_media_channel_type(pjsua_call_id call_id);
// A re-INVITE with a new offer on a confirmed call.
pj_status_t pjsua_call_reinvite2(pjsua_call_id call_id, const pjsua_call_setting* opt, const pjsua_msg_data* msg_data);
// An UPDATE with a new offer.
pj_status_t pjsua_call_update2(pjsua_call_id call_id, const pjsua_call_setting* opt, const pjsua_msg_data* msg_data);
// The media-change UPDATE: takes aud_enabled and the video pairs from opt; options 1 without message
// data adds "P-KTRL-Flag: ChangedMedia". While another offer/answer exchange runs, an update without message
// data is queued and PJ_EPENDING returned: the offer, with the call's setting at that time, goes out when the
// exchange ends (updates queued meanwhile go as one).
pj_status_t pjsua_call_update3(pjsua_call_id call_id, const pjsua_call_setting* opt, unsigned options,
                               const pjsua_msg_data* msg_data);
// Any in-dialog request ("INFO"...), with the message data's headers, content type and body. A final
// response to an INFO reaches on_call_info_status with user_data.
pj_status_t pjsua_call_send_request(pjsua_call_id call_id, const std::string& method, const pjsua_msg_data* msg_data,
                                    void* user_data = nullptr);
// INFO "application/app_info+json" on a confirmed call (PJ_EIGNORED otherwise).
pj_status_t pjsua_call_send_app_info(pjsua_call_id call_id, const char* body);
pj_status_t pjsua_call_send_app_info_text(pjsua_call_id call_id, const char* body, unsigned len);
// PJSIP_ESESSIONTERMINATED when the call has no dialog.
pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info* info);
pj_bool_t pjsua_call_is_active(pjsua_call_id call_id);
// The transport information (sockets, announced addresses) of media line med_idx in use, and its SRTP
// state (PJ_EINVAL for a line that has no SRTP wrapper); PJ_ENOTFOUND for a line without a transport.
pj_status_t pjsua_call_get_med_transport_info(pjsua_call_id call_id, unsigned med_idx, pjmedia_transport_info* info);
pj_status_t pjsua_call_get_srtp_info(pjsua_call_id call_id, unsigned med_idx, pjmedia_srtp_info* info);
unsigned pjsua_call_get_count();
void* pjsua_call_get_user_data(pjsua_call_id call_id);

// The letter of the audio sampling ('x', 'S' or 'R') from the network type, the network quality and
// the allowed-letters mask of the engine's control state.
char pjsua_ktrl_audio_sampling_mode();

// The audio path's callbacks, filled when the call layer starts: entry 4 reports the network
// indication level (0..3), entry 6 gives the sampling letter. The other entries are empty.
struct pjsua_aud_callback_table {
    void (*copied[3])() = {};
    void (*unused)() = nullptr;
    void (*on_network_indication)(int level) = nullptr;
    void (*copied2)() = nullptr;
    char (*audio_sampling_mode)() = nullptr;
};
extern pjsua_aud_callback_table pjsua_aud_callbacks;
