#pragma once
// The SRTP media transport: wraps another media transport (UDP, relay, ICE; it owns it and closes it
// with itself) and protects what the attached stream sends, unprotects what arrives, with keys agreed
// through SDES "a=crypto" lines in the offer and answer (RFC 4568). Any stream (voice or video) can be
// attached; the wrapper never looks into the payload.
//
// SRTP use:
//  - disabled: lines and packets pass unchanged; an offer or answer of "RTP/SAVP" is refused;
//  - optional: the offer is "RTP/AVP" with crypto lines; a peer that answers without them is spoken to
//    in plain RTP; answering, the profile of the offer is mirrored;
//  - mandatory: "RTP/SAVP" with crypto lines both ways, or the line is refused.
// Refusals are the PJMEDIA_SRTP_* codes of srtp_lib.h (the call turns them into its SIP answer).
//
// Threads: sends run on the callers' threads, one protection at a time (the send session's lock);
// received packets are unprotected on the member's receive thread under the receive session's lock
// and handed to the stream's callbacks there. media_create/encode_sdp/media_start/media_stop run on
// the call layer's thread. A packet that fails its check (altered, replayed, wrong key) is dropped and
// counted; the stream never sees it.
#include "pjmedia-srtp/sdes.h"
#include "pjmedia-srtp/srtp_lib.h"
#include "pjmedia/transport.h"

#include <vector>

enum pjmedia_srtp_use {
    PJMEDIA_SRTP_DISABLED = 0,
    PJMEDIA_SRTP_OPTIONAL = 1,
    PJMEDIA_SRTP_MANDATORY = 2,
};

// A suite and the master key and salt this side sends with (raw bytes; empty: drawn at creation).
struct pjmedia_srtp_crypto {
    std::string name;
    std::string key;
};

struct pjmedia_srtp_setting {
    pjmedia_srtp_use use = PJMEDIA_SRTP_OPTIONAL;
    bool close_member_tp = true;                 // the wrapper closes its member with itself
    std::vector<pjmedia_srtp_crypto> crypto;     // empty: every suite of PJMEDIA_SRTP_SUITES in order
};

// What the wrapper has agreed and seen.
struct pjmedia_srtp_info {
    bool active = false;                  // packets are protected (a negotiation chose keys)
    pjmedia_srtp_use use = PJMEDIA_SRTP_DISABLED;
    pjmedia_srtp_use peer_use = PJMEDIA_SRTP_DISABLED;  // what the peer's last line asked for
    std::string tx_suite, rx_suite;       // empty while inactive
    unsigned long long tx_protected = 0;  // RTP and RTCP packets protected and handed to the member
    unsigned long long rx_unprotected = 0;
    unsigned long long rx_auth_failed = 0;   // dropped: altered, or keyed by someone else
    unsigned long long rx_replayed = 0;      // dropped: seen before, or older than the replay window
    unsigned long long rx_other_failed = 0;  // dropped: too short, unknown stream...
};

// Creates the wrapper around member (which it then owns when close_member_tp is set, also on failure).
// PJ_EINVAL for a null member or an unknown suite, PJMEDIA_SRTP_EINKEYLEN for a given key of the wrong
// length, the library's set-up error, PJ_EUNKNOWN when no key can be drawn.
pj_status_t pjmedia_transport_srtp_create(pjmedia_transport* member, const pjmedia_srtp_setting* opt,
                                          pjmedia_transport** p_tp);
// Starts protection with a send and a receive suite and key (what a negotiation does); a running
// protection is replaced. PJMEDIA_SRTP_ENOTSUPCRYPTO / PJMEDIA_SRTP_EINKEYLEN for bad input, or a
// libsrtp error.
pj_status_t pjmedia_transport_srtp_start(pjmedia_transport* srtp, const pjmedia_srtp_crypto& tx,
                                         const pjmedia_srtp_crypto& rx);
// Stops protection: packets pass unchanged again.
pj_status_t pjmedia_transport_srtp_stop(pjmedia_transport* srtp);
// PJ_EINVAL when tp is not an SRTP wrapper.
pj_status_t pjmedia_transport_srtp_get_info(const pjmedia_transport* srtp, pjmedia_srtp_info* info);
// The wrapped transport (null when tp is not an SRTP wrapper).
pjmedia_transport* pjmedia_transport_srtp_get_member(pjmedia_transport* srtp);
// The SRTP use a remote line asks for: mandatory for "RTP/SAVP", optional for "RTP/AVP" with crypto
// lines, disabled otherwise.
struct pjmedia_sdp_media;
pjmedia_srtp_use pjmedia_srtp_remote_use(const pjmedia_sdp_media* m);
