#pragma once
// Status codes of the media libraries: the media range (from 220000) for packets that cannot be read.
// The base library's codes (70000 range) come from pj/errno.h.
#include "pjlib/errno.h"

// Media codes for packets that cannot be read.
inline constexpr pj_status_t PJMEDIA_RTP_EINPKT = PJMEDIA_ERRNO_START + 120;   // invalid RTP packet
inline constexpr pj_status_t PJMEDIA_RTP_EINVER = PJMEDIA_ERRNO_START + 121;   // RTP version is not 2
inline constexpr pj_status_t PJMEDIA_RTP_EINLEN = PJMEDIA_ERRNO_START + 122;   // RTP packet too short
inline constexpr pj_status_t PJMEDIA_RTCP_EINPKT = PJMEDIA_ERRNO_START + 130;  // invalid RTCP packet
inline constexpr pj_status_t PJMEDIA_RTCP_EINLEN = PJMEDIA_ERRNO_START + 131;  // RTCP part runs past its packet

// The text of a media code of this library, or an empty string for another code.
std::string pjmedia_strerror(pj_status_t status);
// Registers the texts with the base library (pj_strerror); once per process.
pj_status_t pjmedia_register_strerror();
