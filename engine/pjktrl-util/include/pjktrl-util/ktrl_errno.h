#pragma once
// Status codes of the engine frame and the port check: the range from 670000.
#include "pjlib/types.h"

#include <string>

constexpr pj_status_t KTRL_ERRNO_START = 670000;

constexpr pj_status_t KTRL_EINVAL = KTRL_ERRNO_START + 1;           // invalid argument
constexpr pj_status_t KTRL_ENOMEM = KTRL_ERRNO_START + 2;           // out of memory
constexpr pj_status_t KTRL_ENOTSTARTED = KTRL_ERRNO_START + 3;      // engine not started
constexpr pj_status_t KTRL_ELOGNOTACTIVE = KTRL_ERRNO_START + 4;    // event log not open or being rotated
constexpr pj_status_t KTRL_EIO = KTRL_ERRNO_START + 5;              // file could not be read or written
constexpr pj_status_t KTRL_EPORTNOTREADY = KTRL_ERRNO_START + 6;    // port check has not finished
constexpr pj_status_t KTRL_ENOPORT = KTRL_ERRNO_START + 7;          // port check found no open port
constexpr pj_status_t KTRL_ENOACCOUNT = KTRL_ERRNO_START + 8;       // account unknown to the engine
constexpr pj_status_t KTRL_EBUSY = KTRL_ERRNO_START + 9;            // operation already running
constexpr pj_status_t KTRL_EUPLOAD = KTRL_ERRNO_START + 10;         // log server refused or failed the upload
constexpr pj_status_t KTRL_ECONNECT = KTRL_ERRNO_START + 11;        // connection to a server failed
constexpr pj_status_t KTRL_ENOTSUPPORTED = KTRL_ERRNO_START + 12;   // operation not available in this build
constexpr pj_status_t KTRL_ERRNO_END = KTRL_ERRNO_START + 13;

// The text of an engine-frame code, or an empty string for a code outside the range.
std::string ktrl_strerror(pj_status_t status);
// Registers the range's texts with pj_strerror (once per process; later calls do nothing).
void ktrl_errno_register();
