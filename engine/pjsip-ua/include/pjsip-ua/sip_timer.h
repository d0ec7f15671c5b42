#pragma once
// The session timer of RFC 4028 on an INVITE session: Session-Expires and Min-SE on INVITE and
// UPDATE, the refresher chosen by the answer, 422 "Session Interval Too Small" and its retry, the
// refresh (an UPDATE without a body when the peer allows UPDATE, else a re-INVITE) at half the
// interval, and the end of a session whose refreshes stopped.
//
// Changed for calls whose media still flows: when the refreshee's interval runs out, or a refresh
// fails, the timer is rescheduled to the call's media deadline instead of ending the call
// (reschedule_timer); a refresh received while the timer is stopped signals it to start again.
#include "pjsip-ua/sip_inv.h"

struct pjsip_timer_setting {
    unsigned sess_expires = 1800; // seconds
    unsigned min_se = 90;         // seconds, at least 90 (RFC 4028 4)
};

// Who refreshes: this side or the peer.
enum pjsip_timer_refresher { PJSIP_TIMER_REFRESHER_UNKNOWN, PJSIP_TIMER_REFRESHER_LOCAL, PJSIP_TIMER_REFRESHER_REMOTE };

struct pjsip_timer {
    pjsip_timer_setting setting;
    bool active = false;          // the negotiated session uses the timer
    pjsip_timer_refresher refresher = PJSIP_TIMER_REFRESHER_UNKNOWN;
    pj_timer_entry timer;         // refresh (refresher) or expiry (refreshee)
    pj_time_val last_refresh{};
    bool use_update = false;      // the peer allows UPDATE
    bool signal = false;          // a refresh arrived while the timer was stopped
    pj_int32_t refresh_cseq = -1; // the refresh this timer sent
    bool refresh_with_sdp = false;
    bool peer_supports = false;   // the peer's request listed "timer" in Supported
};

// Turns the session timer on for the session (options gain PJSIP_INV_SUPPORT_TIMER).
pj_status_t pjsip_timer_init_session(pjsip_inv_session* inv, const pjsip_timer_setting* setting);
// Adds Supported: timer, Session-Expires and Min-SE to an INVITE or UPDATE of the session.
pj_status_t pjsip_timer_update_req(pjsip_inv_session* inv, pjsip_tx_data* tdata);
// Reads the 2xx to this side's INVITE or UPDATE and (re)starts the timer. Other responses: nothing.
pj_status_t pjsip_timer_process_resp(pjsip_inv_session* inv, const pjsip_rx_data* rdata);
// Checks an incoming INVITE or UPDATE: *st_code becomes 422 when its Session-Expires is below our
// Min-SE (the answer then carries Min-SE), else stays 0.
pj_status_t pjsip_timer_process_req(pjsip_inv_session* inv, const pjsip_rx_data* rdata, int* st_code);
// Adds Session-Expires (with the refresher) and Require: timer to a 2xx answer, or Min-SE to a 422;
// starts the timer for a 2xx.
pj_status_t pjsip_timer_update_resp(pjsip_inv_session* inv, pjsip_tx_data* tdata);
// A 422 answer to this side's request: raises Min-SE (and Session-Expires) from the answer.
void pjsip_timer_handle_422(pjsip_inv_session* inv, const pjsip_rx_data* rdata);
// Stops the timer (the session ends).
pj_status_t pjsip_timer_end_session(pjsip_inv_session* inv);
// Handles a failed refresh request sent by the timer (400-699 to its INVITE or UPDATE).
void pjsip_timer_on_refresh_failed(pjsip_inv_session* inv, pjsip_transaction* tsx);

// 1 when the timer was rescheduled because the call is still alive (a signalled refresh, or time
// left before the media deadline), else 0.
int reschedule_timer(pjsip_inv_session* inv);
