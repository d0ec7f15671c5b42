#pragma once
// The relay media transport: a media transport whose packets travel over a relay session, direct to
// the peer or through the relay. Its candidates go into the line's "relay-cand" attributes (private and
// public addresses; the calling side's private candidate carries its server key and the call's key while
// the relay path comes with the call; otherwise the relay addresses with their keys); the peer's are read
// at media create and media start. The attached stream learns of path changes through its channel
// callback (pjmedia_tp_channel_type values).
//
// Relay addresses a peer names ("relay-local", "relay-remote") decide where this device sends: they are
// taken only when the relay is one of the trusted relays (the call's relay path, as the service or the
// discovery answer gave it); others are ignored and logged.
#include "pjmedia/transport.h"
#include "pjrelay/relay_session.h"

#include <cstdint>
#include <vector>

// The creator's report: kind and status as the relay session's state callback has them.
using pjmedia_relay_state_cb = void (*)(pjmedia_transport* tp, void* user_data, int kind, pj_status_t status);

struct pjmedia_relay_options {
    const char* name = nullptr;          // default "relay%p"
    unsigned comp_cnt = 2;
    pj_relay_session_cfg cfg;
    std::uint32_t gslb_pubaddr = 0;
    sockaddr_in pub_srv{};
    sockaddr_in alt_srv{};
    pj_relay_call_info call;
    std::int64_t* last_msg_time = nullptr;
    pjmedia_relay_state_cb on_state = nullptr;
    void* user_data = nullptr;
};

pj_status_t pjmedia_relay_create(const pjmedia_relay_options& opt, pjmedia_transport** p_tp);
// The relay session of a transport made by pjmedia_relay_create (null for any other transport).
pj_relay_session* pjmedia_relay_get_session(pjmedia_transport* tp);
// The relays (IPv4, host order) whose addresses the peer may name in "relay-local"/"relay-remote".
void pjmedia_relay_set_trusted_relays(pjmedia_transport* tp, const std::vector<std::uint32_t>& relays);
// Session channel type to the transport's (stopped and disconnected change places).
int pjmedia_relay_channel_event(int session_channel);
