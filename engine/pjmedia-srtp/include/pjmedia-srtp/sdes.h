#pragma once
// SDES key exchange (RFC 4568): the "a=crypto" attribute value
//   <tag> <crypto-suite> inline:<base64 master key and salt>[|<lifetime>][|<MKI>:<length>] [<session params>]
// with the two suites this engine speaks. Only the first key parameter is read; a lifetime is
// accepted and ignored, an MKI is refused (this engine sends none and expects none).
#include "pjmedia-srtp/srtp_lib.h"

#include <string>
#include <string_view>

struct pjmedia_srtp_suite {
    std::string_view name;
    unsigned key_len;        // master key and salt, bytes
    unsigned rtp_tag_len;    // authentication tag of SRTP, bytes
    unsigned rtcp_tag_len;   // of SRTCP (always 10: RFC 4568 gives the 80-bit tag to SRTCP)
};

// The suites in order of preference: AES_CM_128_HMAC_SHA1_80, AES_CM_128_HMAC_SHA1_32.
inline constexpr pjmedia_srtp_suite PJMEDIA_SRTP_SUITES[] = {
    {"AES_CM_128_HMAC_SHA1_80", 30, 10, 10},
    {"AES_CM_128_HMAC_SHA1_32", 30, 4, 10},
};

// A suite by name (case-sensitive, as RFC 4568 writes them), null when this engine has none of that name.
const pjmedia_srtp_suite* pjmedia_srtp_find_suite(std::string_view name);

// One parsed crypto attribute value.
struct pjmedia_sdes_crypto {
    unsigned tag = 0;        // 1..999999999
    std::string suite;       // as written
    std::string key;         // the decoded master key and salt (raw bytes)
};

// Parses an attribute value. PJMEDIA_SRTP_ESDPINCRYPTO when it does not parse (tag, suite, "inline:",
// base64 text, an MKI); PJMEDIA_SRTP_EINKEYLEN when the suite is known and the key is not its length.
// An unknown suite parses (its key is not checked): an offer may list suites this side does not speak.
pj_status_t pjmedia_sdes_parse(std::string_view value, pjmedia_sdes_crypto* out);

// The attribute value for a tag, a suite and a key.
std::string pjmedia_sdes_print(unsigned tag, std::string_view suite, std::string_view key);
