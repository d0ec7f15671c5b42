#pragma once
// The ICE media transport: RTP on component 1 and RTCP on component 2 of an ICE stream transport.
// media_create creates the ICE session (controlling for an offer, controlled for an answer),
// encode_sdp writes "a=ice-ufrag", "a=ice-pwd" and one "a=candidate" per candidate into the media line
// (its port and connection become the default candidate's, "a=rtcp" component 2's; once the checks have
// ended, the local candidates of the nominated pairs), media_start
// reads the peer's and starts the checks; a peer without ICE lines is sent to at its plain address.
//
// Packets that arrive before the first stream attaches are kept (at most 128) for a stream that attaches with
// attach_taking_held (a data stream, whose bytes must all arrive); a plain attach drops them.
//
// Threads: the receive callbacks run on the NAT traversal loop's thread with the callback lock held, so
// that after detach none runs; sends run on the caller's thread. Held packets are handed over on the
// attaching thread, under the same lock.
#include "pjmedia/transport.h"
#include "pjnath/ice_strans.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

struct pjmedia_ice_cb {
    // Gathering ended (PJ_ICE_STRANS_OP_INIT) or the checks did (PJ_ICE_STRANS_OP_NEGOTIATION).
    std::function<void(pjmedia_transport* tp, pj_ice_strans_op op, pj_status_t status)> on_ice_complete;
};

// Creates the transport and starts gathering (cfg.stun_cfg is the loop). comp_cnt 1 (RTP only) or 2.
pj_status_t pjmedia_ice_create(std::string_view name, const pj_ice_strans_cfg& cfg, unsigned comp_cnt,
                               const pjmedia_ice_cb& cb, pjmedia_transport** p_tp);
// 1 when the transport has no stream transport or gathering found only host candidates, else 0.
int pjmedia_ice_is_hostcand_only(pjmedia_transport* tp);
// The path of the selected pair of component 1 (see pj_ice_strans_channel_type). tp must be an ICE
// transport.
int transport_get_ice_channel_type(pjmedia_transport* tp);
// The stream transport under an ICE media transport (null for any other transport).
pj_ice_strans* pjmedia_ice_get_strans(pjmedia_transport* tp);
// The address a line announces for a component: once the checks have ended, the local candidate of its
// nominated pair; before that the default candidate. PJ_EINVAL for a transport that is not ICE.
pj_status_t pjmedia_ice_get_default_addr(pjmedia_transport* tp, unsigned comp_id, sockaddr_in* addr);
// True when this side's ICE session is the controlling one (the side that offers the nominated addresses).
bool pjmedia_ice_is_controlling(pjmedia_transport* tp);
// How many packets the transport keeps for its first stream (see attach_taking_held): what arrived before any
// stream attached, at most 128; 0 once a stream has attached, and for a transport that is not ICE.
std::size_t pjmedia_ice_held_count(pjmedia_transport* tp);
