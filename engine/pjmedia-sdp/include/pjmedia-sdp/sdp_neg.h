#pragma once
// The offer/answer negotiator (RFC 3264). One negotiator per INVITE session; it is not locked, its
// owner (the session, under the dialog lock) serialises the calls.
//
// States and the calls that move between them:
//
//   NULL --create_w_local_offer--> LOCAL_OFFER --set_remote_answer--> WAIT_NEGO --negotiate--> DONE
//   NULL --create_w_remote_offer--> REMOTE_OFFER --set_local_answer--> WAIT_NEGO
//        (create_w_remote_offer with an initial description goes straight to WAIT_NEGO)
//   DONE --modify_local_offer / send_local_offer--> LOCAL_OFFER
//   DONE --set_remote_offer--> REMOTE_OFFER
//   LOCAL_OFFER --cancel_offer--> DONE (or NULL before the first negotiation)
//
// Answers built here (a remote offer met with the local capabilities) use the offer's payload
// numbers, keep the order of the offer's formats (or of the local ones when the remote order is not
// preferred), mirror the offer's direction, reject lines with port 0, and bring each video line down
// to the offer's bandwidths, "resolution" and "fps" unless both sides allow level asymmetry.
#include "pjmedia-sdp/sdp.h"

enum pjmedia_sdp_neg_state {
    PJMEDIA_SDP_NEG_STATE_NULL,
    PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER,
    PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER,
    PJMEDIA_SDP_NEG_STATE_WAIT_NEGO,
    PJMEDIA_SDP_NEG_STATE_DONE,
};

struct pjmedia_sdp_neg;

const char* pjmedia_sdp_neg_state_str(pjmedia_sdp_neg_state state);

// Every description handed in is validated and copied into pool.
pj_status_t pjmedia_sdp_neg_create_w_local_offer(pj_pool_t* pool, const pjmedia_sdp_session* local,
                                                 pjmedia_sdp_neg** p_neg);
pj_status_t pjmedia_sdp_neg_create_w_remote_offer(pj_pool_t* pool, const pjmedia_sdp_session* initial,
                                                  const pjmedia_sdp_session* remote, pjmedia_sdp_neg** p_neg);

// Whether an answer lists formats in the offer's order (default) or in the local order.
void pjmedia_sdp_neg_set_prefer_remote_codec_order(pjmedia_sdp_neg* neg, bool prefer_remote);

pjmedia_sdp_neg_state pjmedia_sdp_neg_get_state(const pjmedia_sdp_neg* neg);
// The descriptions of the last successful negotiation (PJMEDIA_SDPNEG_ENOACTIVE before one).
pj_status_t pjmedia_sdp_neg_get_active_local(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp);
pj_status_t pjmedia_sdp_neg_get_active_remote(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp);
// The descriptions of the exchange in progress (PJMEDIA_SDPNEG_ENONEG when none).
pj_status_t pjmedia_sdp_neg_get_neg_local(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp);
pj_status_t pjmedia_sdp_neg_get_neg_remote(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp);
// Whether the last negotiation took the peer's answer to this side's offer.
bool pjmedia_sdp_neg_was_answer_remote(const pjmedia_sdp_neg* neg);
// In REMOTE_OFFER/WAIT_NEGO: whether a local answer (capabilities) has been given.
bool pjmedia_sdp_neg_has_local_answer(const pjmedia_sdp_neg* neg);

// DONE -> LOCAL_OFFER with a new offer. The origin keeps the session's user, id and address, the
// version is the active one plus 1, and lines the new offer lacks are kept disabled (a later offer
// never has fewer lines, RFC 3264 section 8).
pj_status_t pjmedia_sdp_neg_modify_local_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* local);
// DONE -> LOCAL_OFFER offering the active local description again (same version); in LOCAL_OFFER
// answers the pending offer.
pj_status_t pjmedia_sdp_neg_send_local_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session** offer);
pj_status_t pjmedia_sdp_neg_set_remote_answer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* remote);
pj_status_t pjmedia_sdp_neg_set_remote_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* remote);
pj_status_t pjmedia_sdp_neg_set_local_answer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* local);
// LOCAL_OFFER -> DONE (NULL before the first negotiation); the active descriptions stay.
pj_status_t pjmedia_sdp_neg_cancel_offer(pjmedia_sdp_neg* neg);

// WAIT_NEGO -> DONE. With a remote answer: checks it against the offer (same line count, media
// types and transports), disables the lines it rejects, keeps the formats it accepted and mirrors
// its direction. With a local answer: builds the answer to the remote offer. On success the active
// descriptions are replaced; on failure they stay as they were. allow_asym keeps every offered
// format of an accepted line (the accepted ones first) instead of only the accepted ones.
pj_status_t pjmedia_sdp_neg_negotiate(pj_pool_t* pool, pjmedia_sdp_neg* neg, pj_bool_t allow_asym);
