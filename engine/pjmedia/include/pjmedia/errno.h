#pragma once
// Status codes used by the media libraries: the base library's codes they answer with, and the
// media range (from 220000) for packets that cannot be read.
#include "pj/errno.h"

namespace pjm {
// Base library codes (70000 range) that the media Parts answer with.
inline constexpr pj_status_t PJ_EPENDING_ = PJ_ERRNO_START_STATUS + 2;   // 70002
inline constexpr pj_status_t PJ_EINVAL_ = PJ_ERRNO_START_STATUS + 4;     // 70004
inline constexpr pj_status_t PJ_ENOTFOUND_ = PJ_ERRNO_START_STATUS + 6;  // 70006
inline constexpr pj_status_t PJ_ENOMEM_ = PJ_ERRNO_START_STATUS + 7;     // 70007
inline constexpr pj_status_t PJ_ETOOMANY_ = PJ_ERRNO_START_STATUS + 10;  // 70010
inline constexpr pj_status_t PJ_EBUSY_ = PJ_ERRNO_START_STATUS + 11;     // 70011
inline constexpr pj_status_t PJ_ENOTSUP_ = PJ_ERRNO_START_STATUS + 12;   // 70012
inline constexpr pj_status_t PJ_EINVALIDOP_ = PJ_ERRNO_START_STATUS + 13; // 70013
inline constexpr pj_status_t PJ_EEXISTS_ = PJ_ERRNO_START_STATUS + 15;   // 70015
inline constexpr pj_status_t PJ_EEOF_ = PJ_ERRNO_START_STATUS + 16;      // 70016
inline constexpr pj_status_t PJ_ETOOBIG_ = PJ_ERRNO_START_STATUS + 17;   // 70017
inline constexpr pj_status_t PJ_ETOOSMALL_ = PJ_ERRNO_START_STATUS + 19; // 70019
} // namespace pjm

// Media codes for packets that cannot be read.
inline constexpr pj_status_t PJMEDIA_RTP_EINPKT = PJMEDIA_ERRNO_START + 120;   // invalid RTP packet
inline constexpr pj_status_t PJMEDIA_RTP_EINVER = PJMEDIA_ERRNO_START + 121;   // RTP version is not 2
inline constexpr pj_status_t PJMEDIA_RTP_EINLEN = PJMEDIA_ERRNO_START + 122;   // RTP packet too short
inline constexpr pj_status_t PJMEDIA_RTCP_EINPKT = PJMEDIA_ERRNO_START + 130;  // invalid RTCP packet
inline constexpr pj_status_t PJMEDIA_RTCP_EINLEN = PJMEDIA_ERRNO_START + 131;  // RTCP part runs past its packet

// The text of a media code (the range from 220000), or an empty string for a code outside it.
std::string pjmedia_strerror(pj_status_t status);
