#pragma once
// Status codes of the NAT traversal library (370000 range): STUN decoding, STUN transactions, ICE
// and TURN. pjnath_init registers their texts with pj_strerror.
#include "pjlib/errno.h"

constexpr pj_status_t PJNATH_ERRNO_START = 370000;

constexpr pj_status_t PJNATH_EINSTUNMSG = PJNATH_ERRNO_START + 1;        // not a STUN message
constexpr pj_status_t PJNATH_EINSTUNMSGLEN = PJNATH_ERRNO_START + 2;     // bad length
constexpr pj_status_t PJNATH_EINSTUNMSGTYPE = PJNATH_ERRNO_START + 3;    // bad message type
constexpr pj_status_t PJNATH_ESTUNTIMEDOUT = PJNATH_ERRNO_START + 4;     // transaction timed out
constexpr pj_status_t PJNATH_ESTUNTOOMANYATTR = PJNATH_ERRNO_START + 21; // too many attributes
constexpr pj_status_t PJNATH_ESTUNINATTRLEN = PJNATH_ERRNO_START + 22;   // bad attribute length
constexpr pj_status_t PJNATH_ESTUNDUPATTR = PJNATH_ERRNO_START + 23;     // duplicate attribute
constexpr pj_status_t PJNATH_ESTUNFINGERPRINT = PJNATH_ERRNO_START + 30; // FINGERPRINT mismatch
constexpr pj_status_t PJNATH_ESTUNMSGINTPOS = PJNATH_ERRNO_START + 31;   // attribute after MESSAGE-INTEGRITY
constexpr pj_status_t PJNATH_ESTUNFINGERPOS = PJNATH_ERRNO_START + 33;   // attribute after FINGERPRINT
constexpr pj_status_t PJNATH_ESTUNNOMAPPEDADDR = PJNATH_ERRNO_START + 40; // no (XOR-)MAPPED-ADDRESS
constexpr pj_status_t PJNATH_ESTUNIPV6NOTSUPP = PJNATH_ERRNO_START + 41;
constexpr pj_status_t PJNATH_EINVAF = PJNATH_ERRNO_START + 42;           // bad address family
constexpr pj_status_t PJNATH_ESTUNINSERVER = PJNATH_ERRNO_START + 50;
constexpr pj_status_t PJNATH_ESTUNDESTROYED = PJNATH_ERRNO_START + 60;   // session destroyed
constexpr pj_status_t PJNATH_ESTUNUNAUTH = PJNATH_ERRNO_START + 61;      // MESSAGE-INTEGRITY missing or wrong
constexpr pj_status_t PJNATH_ENOICE = PJNATH_ERRNO_START + 80;
constexpr pj_status_t PJNATH_EICEINPROGRESS = PJNATH_ERRNO_START + 81;   // no valid pair yet
constexpr pj_status_t PJNATH_EICEFAILED = PJNATH_ERRNO_START + 82;
constexpr pj_status_t PJNATH_EICEMISMATCH = PJNATH_ERRNO_START + 83;
constexpr pj_status_t PJNATH_EICEINCOMPID = PJNATH_ERRNO_START + 86;     // component id out of range
constexpr pj_status_t PJNATH_EICEINCANDID = PJNATH_ERRNO_START + 87;
constexpr pj_status_t PJNATH_EICEINSRCADDR = PJNATH_ERRNO_START + 88;
constexpr pj_status_t PJNATH_EICEMISSINGSDP = PJNATH_ERRNO_START + 90;
constexpr pj_status_t PJNATH_EICEINCANDSDP = PJNATH_ERRNO_START + 91;    // bad "candidate" attribute
constexpr pj_status_t PJNATH_EICENOHOSTCAND = PJNATH_ERRNO_START + 92;
constexpr pj_status_t PJNATH_EICENOMTIMEOUT = PJNATH_ERRNO_START + 93;
constexpr pj_status_t PJNATH_ETURNINTP = PJNATH_ERRNO_START + 120;       // bad TURN transport
// A STUN error response: PJ_STATUS_FROM_STUN_CODE(code), 370000 + 300 + code (300..699 + 300).
constexpr pj_status_t PJ_STATUS_FROM_STUN_CODE(int code) { return PJNATH_ERRNO_START + 300 + code; }

// No usable host address (the host candidates of a stream transport failed).
constexpr pj_status_t PJ_ENOHOSTADDR = PJ_EGONE;

// Registers the texts of the range (idempotent).
pj_status_t pjnath_init();
