#pragma once
// What the INVITE session and its session timer share.
#include "pjsip-ua/sip_inv.h"

const pjsip_inv_callback& sip_inv_cb(const pjsip_inv_session* inv);
pjsip_module* sip_inv_mod(const pjsip_inv_session* inv);
// "Now" on the endpoint's timer clock (the clock of the media deadline).
pj_time_val sip_inv_now(const pjsip_inv_session* inv);
// Ends the session with the code and sends what the end produced (BYE, CANCEL or an answer).
pj_status_t sip_inv_end_and_send(pjsip_inv_session* inv, int code, std::string_view text);
// A copy of a request of the session for re-sending (CSeq one more, a new branch).
pjsip_tx_data* sip_inv_reissue(pjsip_inv_session* inv, const pjsip_msg* old);
