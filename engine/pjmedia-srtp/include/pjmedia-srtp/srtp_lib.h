#pragma once
// The process's libsrtp: set up once (any thread, any number of calls) and never shut down, because
// the media engine's channels and the call's media transports share it. Status codes of this
// library: 220180.. for SDES and the transport, 220200 + libsrtp's own error for libsrtp failures.
#include "pjlib/errno.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr pj_status_t PJMEDIA_SRTP_ECRYPTONOTMATCH = PJMEDIA_ERRNO_START + 180; // answer's suite is not the tag's
inline constexpr pj_status_t PJMEDIA_SRTP_EINKEYLEN = PJMEDIA_ERRNO_START + 181;       // key of the wrong length
inline constexpr pj_status_t PJMEDIA_SRTP_ENOTSUPCRYPTO = PJMEDIA_ERRNO_START + 182;   // no supported suite offered
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPAMBIGUEANS = PJMEDIA_ERRNO_START + 183;  // answer with several crypto lines
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPDUPCRYPTOTAG = PJMEDIA_ERRNO_START + 184; // a tag offered twice
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPINCRYPTO = PJMEDIA_ERRNO_START + 185;    // crypto line does not parse
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPINCRYPTOTAG = PJMEDIA_ERRNO_START + 186; // answer's tag was not offered
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPINTRANSPORT = PJMEDIA_ERRNO_START + 187; // profile against the SRTP use
inline constexpr pj_status_t PJMEDIA_SRTP_ESDPREQCRYPTO = PJMEDIA_ERRNO_START + 188;   // crypto line required
inline constexpr pj_status_t PJMEDIA_LIBSRTP_ERRNO_START = PJMEDIA_ERRNO_START + 200;  // + srtp_err_status_t

// Sets up libsrtp once; PJ_SUCCESS, or PJMEDIA_LIBSRTP_ERRNO_START + libsrtp's error (every later
// call answers the same). Also registers the texts of the codes above with pj_strerror.
pj_status_t pjmedia_srtp_init_lib();

// Fills len bytes from the cryptographic random source (OpenSSL RAND_bytes); false when it fails.
bool pjmedia_srtp_random(unsigned char* out, std::size_t len);

// The text that stands for a key in logs: "#" and 8 hex digits of its SHA-256. Keys themselves are
// never logged.
std::string pjmedia_srtp_key_tag(std::string_view key);
