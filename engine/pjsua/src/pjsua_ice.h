#pragma once
// ICE side of the calls: the ICE transport of a media line (see pjsua_ice.cpp).
#include "pjsua_call_rec.h"

namespace pjsua_detail {

struct Account;

// Whether new media lines of the account's calls get an ICE transport (when the relay strategy is off).
bool ice_strategy_on(const Account* acc);
// The ICE transport of a line, gathering its candidates: its readiness stays PJ_EPENDING until the
// gathering ends (possibly before this returns), then the line's readiness timer (initialised by the
// caller beforehand) runs its completion.
pj_status_t ice_line_transport_create(CallMedia* m, const Account* acc, pjmedia_transport** p_tp);
// Whether the controlling side owes the peer an offer with the nominated addresses: not while a line of the
// call is still checking (the offer comes once, when ICE has concluded on every line), then when a line's
// nominated address differs from the one the last offer or answer announced (the line's rtp_addr).
bool nominated_offer_due(const Call& c);
// Stops the loop of the calls' ICE transports (after every transport is closed).
void ice_subsys_destroy();

} // namespace pjsua_detail
