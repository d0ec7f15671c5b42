#pragma once
// Status codes: zero is success; every library owns a range so that every code prints its text.
#include "pj/types.h"
#include <string>

constexpr pj_status_t PJ_ERRNO_START = 20000;
constexpr pj_status_t PJ_ERRNO_SPACE_SIZE = 50000;
constexpr pj_status_t PJ_ERRNO_START_STATUS = PJ_ERRNO_START + PJ_ERRNO_SPACE_SIZE;        // 70000: base library
constexpr pj_status_t PJ_ERRNO_START_SYS = PJ_ERRNO_START_STATUS + PJ_ERRNO_SPACE_SIZE;    // 120000: OS errors
constexpr pj_status_t PJ_ERRNO_START_USER = PJ_ERRNO_START_SYS + 1000000;                 // 1120000: user ranges
constexpr pj_status_t PJSIP_ERRNO_START = PJ_ERRNO_START_USER - 949000;                   // 171000: SIP stack
constexpr pj_status_t PJMEDIA_ERRNO_START = 220000;                                       // media

// The text of any status code known to the engine's libraries.
std::string pj_strerror(pj_status_t status);
