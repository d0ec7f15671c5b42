#pragma once
// The INVITE session: one call on top of a dialog (RFC 3261 13-15, offer/answer of RFC 3264 through
// the SDP negotiator, UPDATE of RFC 3311, the session timer of RFC 4028 in sip_timer.h, reliable
// provisional responses of RFC 3262 as far as reading RSeq/RAck).
//
// States: NULL -> CALLING (caller sent INVITE) or INCOMING (callee got one) -> EARLY (provisional
// with a tag) -> CONNECTING (2xx sent or received, ACK pending) -> CONFIRMED -> DISCONNECTED.
//
// The call timers of a session run on the endpoint's timer heap (tests inject its clock):
//   fast BYE / fast CANCEL / callee end-session  0 s   report DISCONNECTED without waiting for the peer
//   no answer (callee)                           45 s  a ringing incoming call is rejected 487 "No Answer"
//   no response (caller)                         50 s  an unanswered outgoing call is cancelled 487 "No Answer"
//   media alive                                  30 s, then the time left to the media deadline
//   wait wake-up (caller)                        50 s  the wait for a sleeping callee woken by a push
// A caller's session that got 181 "Call Notification Is Pushed" or a final 480 "Waiting Wakeup" holds
// its reports back while it waits for the wake-up. Every end of a call writes a tagged event-log line.
//
// Threads: everything runs under the dialog's lock; timer callbacks run on the thread polling the
// endpoint's timer heap. Callbacks are called with the dialog locked.
#include "pjsip/sip_dialog.h"
#include "pjsip/sip_errno.h"

#include "pjmedia-sdp/sdp_neg.h"

#include <string>

constexpr pj_status_t PJSIP_ESESSIONTERMINATED = PJSIP_ERRNO_START + 140; // 171140
constexpr pj_status_t PJSIP_ESESSIONSTATE = PJSIP_ERRNO_START + 141;      // 171141
constexpr pj_status_t PJSIP_ENOTINITIALIZED_INV = PJSIP_ERRNO_START + 142;

enum pjsip_inv_state {
    PJSIP_INV_STATE_NULL,
    PJSIP_INV_STATE_CALLING,
    PJSIP_INV_STATE_INCOMING,
    PJSIP_INV_STATE_EARLY,
    PJSIP_INV_STATE_CONNECTING,
    PJSIP_INV_STATE_CONFIRMED,
    PJSIP_INV_STATE_DISCONNECTED,
};
const char* pjsip_inv_state_name(pjsip_inv_state state);

// Where an SDP negotiation finished (the third argument of on_media_update).
enum pjsip_inv_sdp_context {
    PJSIP_INV_SDP_CTX_ANSWER_2XX = 2,         // the call layer's deferred update after answering
    PJSIP_INV_SDP_CTX_INITIAL_2XX = 3,        // 2xx to the initial INVITE (deferred until the ACK is sent)
    PJSIP_INV_SDP_CTX_RX_UPDATE = 4,          // an incoming UPDATE
    PJSIP_INV_SDP_CTX_UPDATE_2XX = 5,         // 2xx to this side's UPDATE
    PJSIP_INV_SDP_CTX_PROVISIONAL = 6,        // a provisional response while CALLING, or a reliable one
    PJSIP_INV_SDP_CTX_EARLY_PROVISIONAL = 9,  // a provisional response while EARLY
    PJSIP_INV_SDP_CTX_UAS_2XX_EARLY = 10,     // the callee's 2xx sent while EARLY
    PJSIP_INV_SDP_CTX_ACK_TSX = 11,           // ACK seen while CONNECTING or CONFIRMED
    PJSIP_INV_SDP_CTX_REINVITE = 12,          // 2xx to this side's re-INVITE, or an incoming re-INVITE's offer
    PJSIP_INV_SDP_CTX_ACK = 13,               // an ACK taken by the module's request handler
    PJSIP_INV_SDP_CTX_ACK_ANSWER = 14,        // an ACK carrying the answer to an offer sent in a 2xx
};

struct pjsip_inv_session;

// Callbacks of the INVITE module, in slot order.
struct pjsip_inv_callback {
    void (*on_state_changed)(pjsip_inv_session* inv, pjsip_event* e) = nullptr; // e may be null (timers)
    void (*on_new_session)(pjsip_inv_session* inv, pjsip_event* e) = nullptr;
    void (*on_tsx_state_changed)(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e) = nullptr;
    // An offer arrived (re-INVITE/UPDATE); the callback may set the answer (pjsip_inv_set_sdp_answer),
    // otherwise the active local description answers.
    void (*on_rx_offer)(pjsip_inv_session* inv, const pjmedia_sdp_session* offer) = nullptr;
    // An answer the negotiator accepted, before it negotiates (only while the session notifies).
    void (*on_rx_answer)(pjsip_inv_session* inv, const pjmedia_sdp_session* answer) = nullptr;
    // A re-INVITE without an offer: the callback gives one (null: the active local description).
    void (*on_create_offer)(pjsip_inv_session* inv, pjmedia_sdp_session** p_offer) = nullptr;
    void (*on_media_update)(pjsip_inv_session* inv, pj_status_t status, int context) = nullptr;
    void (*on_send_ack)(pjsip_inv_session* inv, pjsip_rx_data* rdata) = nullptr; // unused by this system
    void (*on_redirected)(pjsip_inv_session* inv, const pjsip_uri* target, const pjsip_event* e) = nullptr;
    void (*on_media_showup)(pjsip_inv_session* inv) = nullptr;
    void (*on_wait_wakeup_end)(pjsip_inv_session* inv) = nullptr;
    // The media-alive timer is about to read the session's media deadline (under the dialog lock): the user
    // moves the deadline to PJSIP_INV_MEDIA_ALIVE_SEC past now if media arrived since the last check.
    void (*on_media_check)(pjsip_inv_session* inv) = nullptr;
};

// A confirmed call ends with 408 "Media inactive" this long after its media deadline was last moved; the
// media-alive timer checks at most PJSIP_INV_MEDIA_CHECK_SEC apart.
inline constexpr long PJSIP_INV_MEDIA_ALIVE_SEC = 30;
inline constexpr long PJSIP_INV_MEDIA_CHECK_SEC = 5;

enum pjsip_inv_option {
    PJSIP_INV_SUPPORT_100REL = 1,
    PJSIP_INV_SUPPORT_TIMER = 2,
    PJSIP_INV_SUPPORT_UPDATE = 4,
    PJSIP_INV_REQUIRE_100REL = 32,
    PJSIP_INV_REQUIRE_TIMER = 64,
    PJSIP_INV_ALWAYS_USE_TIMER = 128,
};

// The timers of a session (their entries live in the session).
enum pjsip_inv_timer_id {
    PJSIP_INV_TIMER_FAST_BYE,
    PJSIP_INV_TIMER_FAST_CANCEL,
    PJSIP_INV_TIMER_UAS_ENDSESSION,
    PJSIP_INV_TIMER_NO_ANSWER, // no answer (callee) and no response (caller) share it
    PJSIP_INV_TIMER_MEDIA_ALIVE,
    PJSIP_INV_TIMER_WAIT_WAKEUP,
    PJSIP_INV_TIMER_COUNT
};

struct pjsip_inv_timer_entry {
    pj_timer_entry entry;
    bool active = false;
};

struct pjsip_timer; // session timer state (sip_timer.h)

struct pjsip_inv_session {
    char obj_name[32] = {};
    pj_pool_t* pool = nullptr;
    pjsip_inv_state state = PJSIP_INV_STATE_NULL;
    pjsip_inv_state prev_state = PJSIP_INV_STATE_NULL;
    bool cancelling = false;     // a CANCEL was sent or is waiting for a provisional response
    bool bye_created = false;    // the session's BYE exists: ending it again sends nothing more
    bool pending_cancel = false; // the CANCEL waits for a provisional response
    bool notify = true;          // report state changes to the callback
    bool calling_reported = false;
    int cause = 0;
    std::string cause_text;
    pjsip_role_e role = PJSIP_ROLE_UAC;
    unsigned options = 0;
    pjsip_dialog* dlg = nullptr;
    pjsip_endpoint* endpt = nullptr;
    pjmedia_sdp_neg* neg = nullptr;
    pjsip_transaction* invite_tsx = nullptr; // the INVITE transaction in progress
    pjsip_tx_data* invite_req = nullptr;     // caller: the last INVITE sent (for CANCEL and retries)
    pjsip_tx_data* last_answer = nullptr;    // callee: the last response to the INVITE
    pjsip_tx_data* last_ack = nullptr;       // caller: the ACK of the last 2xx
    pj_int32_t last_ack_cseq = -1;
    pjsip_response_addr answer_addr;         // where the callee's 2xx retransmissions go
    pj_int32_t answer_cseq = -1;             // CSeq of the INVITE whose 2xx waits for an ACK
    pj_timer_entry answer_retrans;           // 2xx retransmission until the ACK (RFC 3261 13.3.1.4)
    pjsip_tx_data* held_bye = nullptr;       // callee: its BYE, held until the ACK of its first 2xx arrives
    long answer_retrans_interval = 0;
    long answer_retrans_elapsed = 0;
    pjmedia_sdp_session* pending_answer = nullptr; // answer set by on_rx_offer
    pj_time_val* media_deadline = nullptr;
    pjsip_inv_timer_entry timers[PJSIP_INV_TIMER_COUNT];
    bool deferred_media_update = false;
    pj_status_t deferred_status = PJ_SUCCESS;
    bool refresh_pending = false;
    pj_int32_t refresh_cseq = -1;
    pjsip_timer* timer = nullptr;
    bool released = false;
    void* mod_data[PJSIP_MAX_MODULE] = {};
};

// Registers the INVITE module with the endpoint (the user-agent layer must be there).
pj_status_t pjsip_inv_usage_init(pjsip_endpoint* endpt, const pjsip_inv_callback* cb);
pjsip_module* pjsip_inv_usage_instance(pjsip_endpoint* endpt);
void pjsip_inv_usage_destroy(pjsip_endpoint* endpt);

// ---- sessions ------------------------------------------------------------------------------------
// media_deadline: owned by the call, must outlive the session (may be null in tests); moved forward by the
// call while media arrives (on_media_check, on the session's side of the dialog lock).
pj_status_t pjsip_inv_create_uac(pjsip_dialog* dlg, const pjmedia_sdp_session* local_sdp, unsigned options,
                                 pj_time_val* media_deadline, pjsip_inv_session** p_inv);
pj_status_t pjsip_inv_create_uas(pjsip_dialog* dlg, pjsip_rx_data* rdata, const pjmedia_sdp_session* local_sdp,
                                 unsigned options, pj_time_val* media_deadline, pjsip_inv_session** p_inv);
pjsip_inv_session* pjsip_dlg_get_inv_session(pjsip_dialog* dlg);

// The initial INVITE (with the local offer when there is one).
pj_status_t pjsip_inv_invite(pjsip_inv_session* inv, pjsip_tx_data** p_tdata);
// The callee's first response to the INVITE (kept as the last answer); sdp: the local answer.
pj_status_t pjsip_inv_initial_answer(pjsip_inv_session* inv, pjsip_rx_data* rdata, int st_code,
                                     std::string_view st_text, const pjmedia_sdp_session* sdp,
                                     pjsip_tx_data** p_tdata);
// A later response to the INVITE built from the last answer.
pj_status_t pjsip_inv_answer(pjsip_inv_session* inv, int st_code, std::string_view st_text,
                             const pjmedia_sdp_session* local_sdp, pjsip_tx_data** p_tdata);
// Ends the session: BYE when connected, CANCEL (or a pending CANCEL) when calling, a final answer
// when called. Returns 0 with the request or response to send (may be none),
// PJSIP_ESESSIONTERMINATED when already disconnected.
pj_status_t pjsip_inv_end_session(pjsip_inv_session* inv, int st_code, std::string_view st_text,
                                  pjsip_tx_data** p_tdata);
// A re-INVITE (new offer, or the active one again when none) / an UPDATE with an offer or none.
pj_status_t pjsip_inv_reinvite(pjsip_inv_session* inv, std::string_view new_contact,
                               const pjmedia_sdp_session* new_offer, pjsip_tx_data** p_tdata);
pj_status_t pjsip_inv_update(pjsip_inv_session* inv, std::string_view new_contact, const pjmedia_sdp_session* offer,
                             pjsip_tx_data** p_tdata);
// The refresh UPDATE: no offer required, "P-KTRL-Flag: reset_rt" (and "relocate" when relocating,
// in which case it is routed through the account route set).
pj_status_t pjsip_inv_create_refresh_update(pjsip_inv_session* inv, std::string_view new_contact,
                                            const pjmedia_sdp_session* offer, pjsip_tx_data** p_tdata,
                                            bool relocate);
// Refreshes the dialog's signalling path (after a re-registration or a failed refresh).
pj_status_t refresh_sip_dialog(pjsip_inv_session* inv, std::string_view new_contact, const pjsip_route_hdr* route,
                               bool relocate);
// Sends a request or a response of the session.
pj_status_t pjsip_inv_send_msg(pjsip_inv_session* inv, pjsip_tx_data* tdata);
// The answer to an offer received in a re-INVITE or UPDATE (from on_rx_offer).
pj_status_t pjsip_inv_set_sdp_answer(pjsip_inv_session* inv, const pjmedia_sdp_session* sdp);
// Ends the session at once with the cause, without signalling.
pj_status_t pjsip_inv_terminate(pjsip_inv_session* inv, int st_code, bool notify);

// Whether a timer of the session is running (tests and the call layer).
bool pjsip_inv_timer_active(const pjsip_inv_session* inv, pjsip_inv_timer_id id);

// ---- RFC 3262 header readers ---------------------------------------------------------------------
// RSeq: one number 1..2^31-1. RAck: "<rseq> <cseq> <method>". False for anything else.
bool pjsip_parse_rseq(std::string_view value, pj_uint32_t* rseq);
bool pjsip_parse_rack(std::string_view value, pj_uint32_t* rseq, pj_uint32_t* cseq, std::string* method);
