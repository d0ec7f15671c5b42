#pragma once
// Relay side of the calls: the relay transport of a media line and the call's relay set-up (see
// pjsua_relay.cpp).
#include "pjsua_call_rec.h"

namespace pjsua_detail {

struct Account;

enum relay_end_state {
    RELAY_END_IDLE = 0,
    RELAY_END_CONNECTING = 1,   // connecting to the discovery service
    RELAY_END_WAITING = 2,      // waiting for its answer
    RELAY_END_PATHS_KNOWN = 3,  // allocating
    RELAY_END_ALLOC_SENT = 4,
    RELAY_END_ALLOCED = 5,
    RELAY_END_FAILED = 6,
};

// Whether new media lines of the account's calls get a relay transport.
bool relay_strategy_on(const Account* acc);
// The relay transport of a line: its readiness stays PJ_EPENDING until the public address is known (or
// given up), then the line's readiness timer runs its completion.
pj_status_t relay_line_transport_create(CallMedia* m, pjmedia_transport** p_tp);

// The calling side's relay set-up, once the answer is in: with the path the call already has (its "VR" or a
// forced path), or with paths asked of the discovery service. A failure hangs the call up with 480.
pj_status_t relay_end_start_known_path(Call& c);
pj_status_t relay_end_start_discovery(Call& c);
// Ends the set-up (before the call's transports go).
void relay_end_stop(Call& c);
int relay_end_state(const Call& c);

} // namespace pjsua_detail
