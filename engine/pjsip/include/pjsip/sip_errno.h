/*
 * Puts SIP response codes and the stack's own failures into one pj_status_t number space, so a
 * single return value can carry either. The two ranges are adjacent: 1000 slots for SIP codes,
 * then the stack's errors from PJSIP_ERRNO_START up. Everything but the text registration is a
 * compile-time constant.
 */
#pragma once
// Status codes of the SIP stack: 170000 + a SIP status code for failures carried as SIP responses,
// and 171000 + n for the stack's own errors. pjsip_errno_init registers their texts (the endpoint
// calls it; calling it again does nothing).
#include "pjlib/errno.h"

constexpr pj_status_t PJSIP_ERRNO_START_SIP_STATUS = PJSIP_ERRNO_START - 1000; // 170000
// The code is not checked, so callers must keep it below 1000: 408 gives 170408, but 1001 would
// give 171001, which is PJSIP_EBUSY.
constexpr pj_status_t PJSIP_ERRNO_FROM_SIP_STATUS(int code) { return PJSIP_ERRNO_START_SIP_STATUS + code; }
// Integer division drops the last two digits of both arguments, so cls may be any code of the
// class: 487 and 400 both become 4 and match.
constexpr bool PJSIP_IS_STATUS_IN_CLASS(int code, int cls) { return code / 100 == cls / 100; }
// Reverses PJSIP_ERRNO_FROM_SIP_STATUS for codes 100 to 799: 170404 gives 404. Any other status,
// success (0) and the stack's own errors such as 171001 included, gives 599.
constexpr int PJSIP_ERRNO_TO_SIP_STATUS(pj_status_t st)
{
    // The lower bound is inclusive and the upper exclusive: 170100 and 170799 convert, 170099 and
    // 170800 do not.
    return st >= PJSIP_ERRNO_START_SIP_STATUS + 100 && st < PJSIP_ERRNO_START_SIP_STATUS + 800
               ? st - PJSIP_ERRNO_START_SIP_STATUS
               : 599;
}

// Each constant has its own explicit offset, so adding one in a gap leaves the others unchanged.
constexpr pj_status_t PJSIP_EBUSY = PJSIP_ERRNO_START + 1;
constexpr pj_status_t PJSIP_ETYPEEXISTS = PJSIP_ERRNO_START + 2;
constexpr pj_status_t PJSIP_ESHUTDOWN = PJSIP_ERRNO_START + 3;
constexpr pj_status_t PJSIP_ENOTINITIALIZED = PJSIP_ERRNO_START + 4;
constexpr pj_status_t PJSIP_ENOROUTESET = PJSIP_ERRNO_START + 5;
constexpr pj_status_t PJSIP_EINVALIDMSG = PJSIP_ERRNO_START + 20;
constexpr pj_status_t PJSIP_ENOTREQUESTMSG = PJSIP_ERRNO_START + 21;
constexpr pj_status_t PJSIP_ENOTRESPONSEMSG = PJSIP_ERRNO_START + 22;
constexpr pj_status_t PJSIP_EMSGTOOLONG = PJSIP_ERRNO_START + 23;   // 171023
// On a stream, pjsip_find_msg uses this to ask for more bytes; the connection can still be framed.
constexpr pj_status_t PJSIP_EPARTIALMSG = PJSIP_ERRNO_START + 24;   // 171024
constexpr pj_status_t PJSIP_EINVALIDSTATUS = PJSIP_ERRNO_START + 30; // 171030
constexpr pj_status_t PJSIP_EINVALIDURI = PJSIP_ERRNO_START + 39;
constexpr pj_status_t PJSIP_EINVALIDSCHEME = PJSIP_ERRNO_START + 40;
constexpr pj_status_t PJSIP_EMISSINGREQURI = PJSIP_ERRNO_START + 41;
constexpr pj_status_t PJSIP_EINVALIDREQURI = PJSIP_ERRNO_START + 42;
constexpr pj_status_t PJSIP_EURITOOLONG = PJSIP_ERRNO_START + 43;
constexpr pj_status_t PJSIP_EMISSINGHDR = PJSIP_ERRNO_START + 50;   // 171050
constexpr pj_status_t PJSIP_EINVALIDHDR = PJSIP_ERRNO_START + 51;
constexpr pj_status_t PJSIP_EINVALIDVIA = PJSIP_ERRNO_START + 52;
constexpr pj_status_t PJSIP_EMULTIPLEVIA = PJSIP_ERRNO_START + 53;
constexpr pj_status_t PJSIP_EMISSINGBODY = PJSIP_ERRNO_START + 54;
constexpr pj_status_t PJSIP_EINVALIDMETHOD = PJSIP_ERRNO_START + 55;
constexpr pj_status_t PJSIP_EUNSUPTRANSPORT = PJSIP_ERRNO_START + 60;
constexpr pj_status_t PJSIP_EPENDINGTX = PJSIP_ERRNO_START + 61;
constexpr pj_status_t PJSIP_ERXOVERFLOW = PJSIP_ERRNO_START + 62;   // 171062
constexpr pj_status_t PJSIP_EBUFDESTROYED = PJSIP_ERRNO_START + 63;
constexpr pj_status_t PJSIP_ETPNOTSUITABLE = PJSIP_ERRNO_START + 64;
constexpr pj_status_t PJSIP_ETPNOTAVAIL = PJSIP_ERRNO_START + 65;
constexpr pj_status_t PJSIP_ERESOLVE = PJSIP_ERRNO_START + 66;     // 171066: next hop name not resolved
constexpr pj_status_t PJSIP_ETSXDESTROYED = PJSIP_ERRNO_START + 70;
constexpr pj_status_t PJSIP_ENOTSX = PJSIP_ERRNO_START + 71;
constexpr pj_status_t PJSIP_EINVALIDVERSION = PJSIP_ERRNO_START + 80; // SIP version other than 2.0
// Authentication client.
constexpr pj_status_t PJSIP_EFAILEDCREDENTIAL = PJSIP_ERRNO_START + 100;   // 171100
constexpr pj_status_t PJSIP_ENOCREDENTIAL = PJSIP_ERRNO_START + 101;       // 171101
constexpr pj_status_t PJSIP_EINVALIDALGORITHM = PJSIP_ERRNO_START + 102;   // 171102
constexpr pj_status_t PJSIP_EINVALIDQOP = PJSIP_ERRNO_START + 103;         // 171103
constexpr pj_status_t PJSIP_EINVALIDAUTHSCHEME = PJSIP_ERRNO_START + 104;  // 171104
constexpr pj_status_t PJSIP_EAUTHNOCHAL = PJSIP_ERRNO_START + 114;         // 171114
// Media set-up: SRTP asked for over signalling that is not secure enough.
constexpr pj_status_t PJSIP_ESESSIONINSECURE = PJSIP_ERRNO_START + 142;    // 171142

// The constants work without this call; only the lookup of their texts depends on it.
void pjsip_errno_init();
