#pragma once
// Status codes: zero is success; every library owns a range so that every code prints its text.
#include "pjlib/types.h"
#include <string>

constexpr pj_status_t PJ_ERRNO_START = 20000;
constexpr pj_status_t PJ_ERRNO_SPACE_SIZE = 50000;
constexpr pj_status_t PJ_ERRNO_START_STATUS = PJ_ERRNO_START + PJ_ERRNO_SPACE_SIZE;        // 70000: base library
constexpr pj_status_t PJ_ERRNO_START_SYS = PJ_ERRNO_START_STATUS + PJ_ERRNO_SPACE_SIZE;    // 120000: OS errors
constexpr pj_status_t PJ_ERRNO_START_USER = PJ_ERRNO_START_SYS + 1000000;                 // 1120000: user ranges
constexpr pj_status_t PJSIP_ERRNO_START = PJ_ERRNO_START_USER - 949000;                   // 171000: SIP stack
constexpr pj_status_t PJMEDIA_ERRNO_START = 220000;                                       // media

// Base library status codes (70000 range).
constexpr pj_status_t PJ_EUNKNOWN = PJ_ERRNO_START_STATUS + 1;      // 70001
constexpr pj_status_t PJ_EPENDING = PJ_ERRNO_START_STATUS + 2;      // 70002
constexpr pj_status_t PJ_ETOOMANYCONN = PJ_ERRNO_START_STATUS + 3;  // 70003
constexpr pj_status_t PJ_EINVAL = PJ_ERRNO_START_STATUS + 4;        // 70004
constexpr pj_status_t PJ_ENAMETOOLONG = PJ_ERRNO_START_STATUS + 5;  // 70005
constexpr pj_status_t PJ_ENOTFOUND = PJ_ERRNO_START_STATUS + 6;     // 70006
constexpr pj_status_t PJ_ENOMEM = PJ_ERRNO_START_STATUS + 7;        // 70007
constexpr pj_status_t PJ_EBUG = PJ_ERRNO_START_STATUS + 8;          // 70008
constexpr pj_status_t PJ_ETIMEDOUT = PJ_ERRNO_START_STATUS + 9;     // 70009
constexpr pj_status_t PJ_ETOOMANY = PJ_ERRNO_START_STATUS + 10;     // 70010
constexpr pj_status_t PJ_EBUSY = PJ_ERRNO_START_STATUS + 11;        // 70011
constexpr pj_status_t PJ_ENOTSUP = PJ_ERRNO_START_STATUS + 12;      // 70012
constexpr pj_status_t PJ_EINVALIDOP = PJ_ERRNO_START_STATUS + 13;   // 70013
constexpr pj_status_t PJ_ECANCELLED = PJ_ERRNO_START_STATUS + 14;   // 70014
constexpr pj_status_t PJ_EEXISTS = PJ_ERRNO_START_STATUS + 15;      // 70015
constexpr pj_status_t PJ_EEOF = PJ_ERRNO_START_STATUS + 16;         // 70016
constexpr pj_status_t PJ_ETOOBIG = PJ_ERRNO_START_STATUS + 17;      // 70017
constexpr pj_status_t PJ_ERESOLVE = PJ_ERRNO_START_STATUS + 18;     // 70018
constexpr pj_status_t PJ_ETOOSMALL = PJ_ERRNO_START_STATUS + 19;    // 70019
constexpr pj_status_t PJ_EIGNORED = PJ_ERRNO_START_STATUS + 20;     // 70020
constexpr pj_status_t PJ_EIPV6NOTSUP = PJ_ERRNO_START_STATUS + 21;  // 70021
constexpr pj_status_t PJ_EAFNOTSUP = PJ_ERRNO_START_STATUS + 22;    // 70022
constexpr pj_status_t PJ_EGONE = PJ_ERRNO_START_STATUS + 23;        // 70023
constexpr pj_status_t PJ_ESOCKETSTOP = PJ_ERRNO_START_STATUS + 24;  // 70024

// An operating-system error number carried as a status (120000 range), and back.
constexpr pj_status_t PJ_STATUS_FROM_OS(int err) { return err == 0 ? PJ_SUCCESS : PJ_ERRNO_START_SYS + err; }
constexpr int PJ_STATUS_TO_OS(pj_status_t s) { return s == PJ_SUCCESS ? 0 : s - PJ_ERRNO_START_SYS; }

// The text of any status code known to the engine's libraries.
std::string pj_strerror(pj_status_t status);

// A library registers the texts of its own range [start, start + space) once; the function answers
// the text of one code, or an empty string for a code it does not know. Returns PJ_EEXISTS when the
// range overlaps one already registered, PJ_EINVAL for an empty range or no function.
using pj_error_callback = std::string (*)(pj_status_t code);
pj_status_t pj_register_strerror(pj_status_t start, pj_status_t space, pj_error_callback f);
