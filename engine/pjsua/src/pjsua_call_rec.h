#pragma once
// The call record of the user agent and its media lines, shared by the call layer (pjsua_call.cpp),
// the media channel set-up and transports (pjsua_media.cpp) and the video channels (pjsua_vid.cpp).
//
// Every field is guarded by the user-agent lock and, once the call has a dialog, by the dialog's
// lock (acquire_call takes both, in that order). The asynchronous transport completions also take
// the call's completion mutex `med_ch_mutex`.
//
// Each layer keeps its own fields in its own block below; a layer reads another layer's fields but
// only the owner writes them.
#include "pjsua/pjsua.h"

#include "pjlib/pool.h"
#include "pjlib/timer.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjsip-ua/sip_inv.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class pjmedia_transport;
class pjmedia_stream;
class pjmedia_vid_stream;
class pjmedia_dat_stream;

namespace pjsua_detail {

struct Call;

// A line's timer entry. The heap holds an entry by its address and keeps the entry's schedule in it
// (written under the heap's lock by whichever thread schedules it: the NAT traversal loop for a
// transport's reports), so copying a line takes only what the line's owner set (user data, id,
// callback): a copy is not scheduled, and an assignment leaves the target's own schedule as it is.
// Fields that are equal already are not written, so copying a line back onto the line a transport
// reports to writes nothing that thread reads while it schedules.
struct LineTimer : pj_timer_entry {
    LineTimer() = default;
    LineTimer(const LineTimer& o) : pj_timer_entry()
    {
        user_data = o.user_data;
        id = o.id;
        cb = o.cb;
    }
    LineTimer& operator=(const LineTimer& o)
    {
        if (user_data != o.user_data)
            user_data = o.user_data;
        if (id != o.id)
            id = o.id;
        if (cb != o.cb)
            cb = o.cb;
        return *this;
    }
    // Sets what the owner gives the entry, writing only what differs and never the heap's own schedule: a callback
    // of the entry's last firing may still be reading it on a worker thread, and a line of the same slot sets the
    // same values for each of its calls.
    void set(void* data, pj_timer_heap_callback callback)
    {
        if (id != 0)
            id = 0;
        if (user_data != data)
            user_data = data;
        if (cb != callback)
            cb = callback;
    }
};

// A field of a line that a transport's report reads or stores from its own thread while the call layer may
// copy the line (a new set-up copies the lines in use into the provisional ones): every access is atomic, a
// copy included.
template <typename T>
struct CopyableAtomic : std::atomic<T> {
    CopyableAtomic(T v = T()) : std::atomic<T>(v) {}
    CopyableAtomic(const CopyableAtomic& o) : std::atomic<T>(o.load()) {}
    CopyableAtomic& operator=(const CopyableAtomic& o)
    {
        this->store(o.load());
        return *this;
    }
    using std::atomic<T>::operator=;
};
using AtomicStatus = CopyableAtomic<pj_status_t>;

// One media line of a call (a line of the session description).
struct CallMedia {
    Call* call = nullptr;
    unsigned idx = 0;
    // read by the ICE and relay transports' reports on their own threads
    CopyableAtomic<pjmedia_type> type = PJMEDIA_TYPE_NONE;
    pjsua_call_media_status state = PJSUA_CALL_MEDIA_NONE;
    pjsua_call_media_status prev_state = PJSUA_CALL_MEDIA_NONE;
    pjmedia_dir dir = PJMEDIA_DIR_NONE;

    // ---- transport (media set-up) ------------------------------------------------------------
    pjmedia_transport* tp = nullptr;        // the line's transport (the SRTP wrapper when there is one)
    pjmedia_transport* tp_orig = nullptr;   // the member transport under SRTP
    pjsua_med_tp_st tp_st = PJSUA_MED_TP_NULL;
    AtomicStatus tp_ready = PJ_SUCCESS;     // readiness of an asynchronous creation (PJ_EPENDING while running)
    pj_status_t tp_result = PJ_SUCCESS;
    bool tp_auto_del = true;
    int rem_srtp_use = 0;                   // the peer's SRTP use once known
    pj_sockaddr_in rtp_addr{};              // the line's RTP address
    // Run when an asynchronous creation completes: (line, status, security level, out: SIP status).
    pj_status_t (*med_create_cb)(CallMedia* m, pj_status_t status, int security_level, int* sip_err_code) = nullptr;
    // Reported to the channel set-up when the line's creation completed.
    void (*med_init_cb)(CallMedia* m, pj_status_t status, int sip_err_code) = nullptr;
    LineTimer tp_timer;                     // med_tp_timer_cb: completion after an asynchronous creation
    bool use_custom_med_tp = false;         // the application's on_create_media_transport wraps tp at completion
    // The ICE checks' outcome, reported to the line the transport was made on and taken in by its timer
    // (ice_result_timer_cb) under the call, for the line in use that holds the transport now.
    // Written on the NAT traversal loop while the call layer may copy the line: atomics, copied atomically.
    struct IceReport {
        std::atomic<pj_status_t> result{PJ_SUCCESS};
        std::atomic<pjmedia_transport*> tp{nullptr}; // the ICE transport that reported
        IceReport() = default;
        IceReport(const IceReport& o) : result(o.result.load()), tp(o.tp.load()) {}
        IceReport& operator=(const IceReport& o)
        {
            result = o.result.load();
            tp = o.tp.load();
            return *this;
        }
    };
    LineTimer ice_timer;
    IceReport ice;
    unsigned ice_offer_tries = 0;           // attempts at the offer with the nominated addresses

    // ---- channel values (media set-up) -------------------------------------------------------
    int aud_enabled = 0;                    // audio: 1 sends and receives
    int vid_role = -1;                      // video: 0 main, 1 slides, 2 pseudo, -1 none
    int vid_enabled = 0;

    // ---- streams (media update and video channels) -------------------------------------------
    pjmedia_stream* aud_stream = nullptr;   // audio stream object of the media pipeline
    int aud_conf_slot = -1;
    pjmedia_vid_stream* vid_stream = nullptr; // video stream object of the media pipeline
    pjmedia_dat_stream* dat_stream = nullptr; // data stream of the pseudo role
    int vid_cap_dev = 0;
    int vid_rdr_dev = 0;
    int vid_cap_win = PJSUA_INVALID_ID;     // window ids of pjsua_vid.cpp
    int vid_rdr_win = PJSUA_INVALID_ID;
    bool rtp_tx_seq_ts_set = false;         // the next stream continues this sequence and timestamp
    std::uint16_t rtp_tx_seq = 0;
    std::uint32_t rtp_tx_ts = 0;
};

// Relay path of a call, read from the peer's "VR" attribute or the forced setting.
struct RelayPath {
    int strategy = 0;                       // 0 or 1
    int path_cnt = 0;                       // 1..4
    char path[4][64] = {};
    std::uint32_t first_path_ip[4] = {};    // host byte order
    unsigned first_path_ip_cnt = 0;
};

struct RelayEnd;

struct Call {
    pjsua_call_id index = PJSUA_INVALID_ID;
    bool in_use = false;

    // ---- signalling (call layer) -------------------------------------------------------------
    pjsua_acc_id acc_id = PJSUA_INVALID_ID;
    pjsip_inv_session* inv = nullptr;
    pjsip_dialog* async_dlg = nullptr;      // the dialog of a set-up that has no INVITE session yet
    void* user_data = nullptr;
    pjsua_call_setting opt;                 // the call setting in use
    pj_time_val start_time{};
    pj_time_val conn_time{};
    pj_time_val first_frame_time{};
    pj_time_val media_deadline{};           // kept alive by the media, read by the session's timer
    // Media packets received on the call's lines: their transports add on their receive threads
    // (pjmedia_transport::set_rx_count); the session's media check moves media_deadline while it grows.
    struct RxCount { // copied as its value, as a record reset by assignment is
        std::atomic<pj_uint32_t> n{0};
        RxCount() = default;
        RxCount(const RxCount& o) : n(o.n.load()) {}
        RxCount& operator=(const RxCount& o)
        {
            n = o.n.load();
            return *this;
        }
    };
    RxCount media_rx;
    pj_uint32_t media_rx_seen = 0;          // media_rx at the last media check
    int last_code = 0;
    std::string last_text;
    int secure_level = 0;
    bool local_hold = false;
    bool hanging_up = false;
    bool med_ch_deinit_pending = false;     // a reset waits for the media set-up's completion
    bool hangup_pending = false;            // a hang-up waits for the media set-up's completion
    int hangup_code = 0;
    std::string hangup_reason;
    bool answer_pending = false;            // a final answer waits for the media set-up's completion
    pjsua_call_setting answer_opt;
    int answer_code = 0;
    std::string answer_reason;
    pjsua_msg_data answer_msg_data;
    bool any_channel = false;               // the INVITE carried "earlyMedia" with an offer
    bool has_relay_path = false;
    RelayPath relay_path;
    pjmedia_sdp_ktrl_remote_profile rem_profile; // the peer's "X-ktrl"
    char caller_user[64] = {};              // relay end information
    char callee_user[64] = {};
    const std::string* forced_relay_path = nullptr; // the user agent's setting
    bool relay_flag = false;                // the service marked the exchange ("GSLBRelayPath")
    pjsip_role_e role = PJSIP_ROLE_UAC;     // UAS: the call came in
    bool med_setup_pending = false;         // media_channel_init answered PJ_EPENDING; its completion is due
    bool opt_applied = false;               // a setting was given (make_call or the first answer)
    pjsua_msg_data out_msg_data;            // message data of the INVITE sent at the set-up's completion
    const pjmedia_sdp_session* answer_sdp = nullptr; // the local answer to the incoming offer
    pj_timer_entry lock_codec_timer{};
    void* aud_channel = nullptr;            // the voice path's channel record (pjsua_export_set_aud_channel)
    unsigned lock_codec_retry = 0;
    // A media update (pjsua_call_update3) asked for while another offer/answer exchange was running: the
    // timer sends the offer once the exchange is over. The setting asked for is kept here as well as in opt:
    // the running exchange's own media update reads opt back from its descriptions (the line switches they
    // carry), and the queued offer puts this setting back before it goes.
    pj_timer_entry media_update_timer{};
    bool media_update_pending = false;
    bool media_update_changed = false;      // the offer carries "ChangedMedia"
    bool media_update_has_setting = false;  // media_update_setting holds a setting asked for
    unsigned media_update_tries = 0;
    pjsua_call_setting media_update_setting; // its audio switch and video lines

    // ---- media set-up (channel initialisation and transports) --------------------------------
    bool is_outgoing = false;               // this side sent the INVITE
    std::uint32_t relay_session_key = 0;
    std::shared_ptr<RelayEnd> relay_end;    // the calling side's relay set-up (pjsua_relay.cpp)
    unsigned med_cnt = 0;
    CallMedia media[PJSUA_MAX_CALL_MEDIA];
    unsigned med_prov_cnt = 0;
    CallMedia media_prov[PJSUA_MAX_CALL_MEDIA];
    int audio_idx = -1;
    bool is_answering = false;              // the channel set-up answers an offer
    unsigned rem_aud_cnt = 0;               // usable audio and video lines of the offer
    unsigned rem_vid_cnt = 0;
    pj_mutex_t* med_ch_mutex = nullptr;     // serialises the completions of asynchronous transports
    void (*med_ch_cb)(pjsua_call_id call_id, const pjsua_med_tp_state_info* info) = nullptr;
    pjsua_med_tp_state_info med_ch_info{};
    const pjmedia_sdp_session* async_rem_sdp = nullptr; // the offer kept for the asynchronous path
    bool med_deinit_requested = false;      // the tear-down ran while transports were pending
    bool med_stopping_for_good = false;     // the tear-down is stopping the streams (no restart follows)
    pj_pool_t* aux_pool = nullptr;          // media scratch pool, reset at tear-down
};

Call& call(pjsua_call_id id);
// The slot that holds a line (of its provisional lines or of those in use), from the line's place in the table:
// a timer of a line learns its call without reading a field that a new call of the slot may be writing.
// PJSUA_INVALID_ID for a line outside the table.
pjsua_call_id call_of_line(const CallMedia* m);

} // namespace pjsua_detail

// ---- the contract between the call layer, the media set-up and the media update -------------------
// Completion of a media channel set-up (call index, result record).
using pjsua_med_ch_cb = void (*)(pjsua_call_id call_id, const pjsua_med_tp_state_info* info);

namespace pjsua_detail {

// Media set-up and transports (pjsua_media.cpp).
pj_status_t media_subsys_init(const pjsua_media_config* cfg);
pj_status_t media_subsys_start();
pj_status_t media_subsys_destroy();
// role: PJSIP_ROLE_UAC (calling side) or PJSIP_ROLE_UAS. Returns 0, PJ_EPENDING (cb reports later),
// PJ_EBUSY when the user agent is not running, or the first error; *sip_err_code is 480 by default.
pj_status_t media_channel_init(pjsua_call_id call_id, pjsip_role_e role, int security_level, pj_pool_t* tmp_pool,
                               const pjmedia_sdp_session* rem_sdp, int* sip_err_code, bool async,
                               pjsua_med_ch_cb cb);
// The local offer (rem_sdp null) or answer of the call, with the service attributes.
pj_status_t media_channel_create_sdp(pjsua_call_id call_id, pj_pool_t* pool, const pjmedia_sdp_session* rem_sdp,
                                     pjmedia_sdp_session** p_sdp, int* sip_err_code);
pj_status_t media_channel_deinit(pjsua_call_id call_id);
void media_prov_clean_up(pjsua_call_id call_id);
// Stops the stream of one line (video through vid_stop_stream, audio through aud_stop_stream).
void stop_media_stream(Call* call, unsigned med_idx);
// A keyframe request by SIP INFO: PJ_ENOTSUP unless the body asks "picture_fast_update"; otherwise
// every video stream of the call is asked for a keyframe.
pj_status_t media_rx_keyframe_request(pjsua_call_id call_id, std::string_view body);
// After the call is established: shows the render window of each running video line (when the
// account shows incoming video) and hands each audio line to the audio show-up.
void media_channel_showup(pjsua_call_id call_id);

// Media update after a negotiation (pjsua_media_update.cpp): starts, moves or stops the streams.
pj_status_t media_channel_update(pjsua_call_id call_id, const pjmedia_sdp_session* local_sdp,
                                 const pjmedia_sdp_session* remote_sdp, int context);

// Audio side (pjsua_aud.cpp): the voice path of the media pipeline plugs in here.
pj_status_t aud_subsys_init();
pj_status_t aud_subsys_start();
pj_status_t aud_subsys_destroy();
void aud_stop_stream(CallMedia* m);

// Video side (pjsua_vid.cpp).
pj_status_t vid_subsys_init();
pj_status_t vid_subsys_start();
pj_status_t vid_subsys_destroy();
void vid_stop_stream(CallMedia* m);

} // namespace pjsua_detail
