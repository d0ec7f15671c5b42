#pragma once
// Status codes of the session description library, in the media range: 220020.. for descriptions
// that do not parse or validate, 220040.. for the offer/answer negotiator. pjmedia_sdp_errno_init
// registers their texts with pj_strerror (once per process; further calls do nothing). Every entry
// point of this library that can fail calls it, so a code returned from here always prints.
#include "pjlib/errno.h"

inline constexpr pj_status_t PJMEDIA_SDP_EINSDP = PJMEDIA_ERRNO_START + 20;         // invalid description
inline constexpr pj_status_t PJMEDIA_SDP_EINVER = PJMEDIA_ERRNO_START + 21;         // bad "v=" line
inline constexpr pj_status_t PJMEDIA_SDP_EINORIGIN = PJMEDIA_ERRNO_START + 22;      // bad or missing "o="
inline constexpr pj_status_t PJMEDIA_SDP_EINTIME = PJMEDIA_ERRNO_START + 23;        // bad or missing "t="
inline constexpr pj_status_t PJMEDIA_SDP_EINNAME = PJMEDIA_ERRNO_START + 24;        // missing "s="
inline constexpr pj_status_t PJMEDIA_SDP_EINCONN = PJMEDIA_ERRNO_START + 25;        // bad "c="
inline constexpr pj_status_t PJMEDIA_SDP_EMISSINGCONN = PJMEDIA_ERRNO_START + 26;   // media without connection
inline constexpr pj_status_t PJMEDIA_SDP_EINATTR = PJMEDIA_ERRNO_START + 27;        // bad "a="
inline constexpr pj_status_t PJMEDIA_SDP_EINRTPMAP = PJMEDIA_ERRNO_START + 28;      // bad rtpmap value
inline constexpr pj_status_t PJMEDIA_SDP_ERTPMAPTOOLONG = PJMEDIA_ERRNO_START + 29; // rtpmap text too long
inline constexpr pj_status_t PJMEDIA_SDP_EMISSINGRTPMAP = PJMEDIA_ERRNO_START + 30; // dynamic format without rtpmap
inline constexpr pj_status_t PJMEDIA_SDP_EINMEDIA = PJMEDIA_ERRNO_START + 31;       // bad "m="
inline constexpr pj_status_t PJMEDIA_SDP_ENOFMT = PJMEDIA_ERRNO_START + 32;         // media line without formats
inline constexpr pj_status_t PJMEDIA_SDP_EINPT = PJMEDIA_ERRNO_START + 33;          // bad RTP payload type
inline constexpr pj_status_t PJMEDIA_SDP_EINFMTP = PJMEDIA_ERRNO_START + 34;        // bad fmtp value
inline constexpr pj_status_t PJMEDIA_SDP_EINRTCP = PJMEDIA_ERRNO_START + 35;        // bad rtcp value
inline constexpr pj_status_t PJMEDIA_SDP_EINPROTO = PJMEDIA_ERRNO_START + 36;       // bad transport protocol
inline constexpr pj_status_t PJMEDIA_SDP_EINBANDW = PJMEDIA_ERRNO_START + 37;       // bad "b="
inline constexpr pj_status_t PJMEDIA_SDP_EINRELAYCAND = PJMEDIA_ERRNO_START + 38;   // bad relay candidate

inline constexpr pj_status_t PJMEDIA_SDPNEG_EINSTATE = PJMEDIA_ERRNO_START + 40;     // wrong negotiator state
inline constexpr pj_status_t PJMEDIA_SDPNEG_ENOINITIAL = PJMEDIA_ERRNO_START + 41;   // no initial description
inline constexpr pj_status_t PJMEDIA_SDPNEG_ENOACTIVE = PJMEDIA_ERRNO_START + 42;    // no active description
inline constexpr pj_status_t PJMEDIA_SDPNEG_ENONEG = PJMEDIA_ERRNO_START + 43;       // nothing to negotiate
inline constexpr pj_status_t PJMEDIA_SDPNEG_EMISMEDIA = PJMEDIA_ERRNO_START + 44;    // media line count differs
inline constexpr pj_status_t PJMEDIA_SDPNEG_EINVANSMEDIA = PJMEDIA_ERRNO_START + 45; // answer media type differs
inline constexpr pj_status_t PJMEDIA_SDPNEG_EINVANSTP = PJMEDIA_ERRNO_START + 46;    // answer transport differs
inline constexpr pj_status_t PJMEDIA_SDPNEG_EANSNOMEDIA = PJMEDIA_ERRNO_START + 47;  // answer has no common media
inline constexpr pj_status_t PJMEDIA_SDPNEG_ENOMEDIA = PJMEDIA_ERRNO_START + 48;     // no active media after negotiation
inline constexpr pj_status_t PJMEDIA_SDPNEG_NOANSCODEC = PJMEDIA_ERRNO_START + 49;   // no common codec
inline constexpr pj_status_t PJMEDIA_SDPNEG_NOANSTELEVENT = PJMEDIA_ERRNO_START + 50; // no common telephone-event
inline constexpr pj_status_t PJMEDIA_SDPNEG_NOANSUNKNOWN = PJMEDIA_ERRNO_START + 51;  // no common format (other media)

// The text of a code of this library, or an empty string for another code.
std::string pjmedia_sdp_strerror(pj_status_t status);
void pjmedia_sdp_errno_init();
