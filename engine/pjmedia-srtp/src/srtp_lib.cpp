/*
 * Sets up libsrtp for the process, turns SRTP status codes into text, and supplies random bytes
 * and loggable key tags. The set-up runs under a once flag and keeps its result in a static, so
 * concurrent first callers wait for it and later ones read the same status.
 */
#include "pjmedia-srtp/srtp_lib.h"

#include "pjlib/log.h"
#include "srtp_openssl.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <srtp2/srtp.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "srtp_lib";

std::string srtp_strerror(pj_status_t st)
{
    switch (st) {
    case PJMEDIA_SRTP_ECRYPTONOTMATCH: return "SRTP crypto-suite name not match the offerer tag (PJMEDIA_SRTP_ECRYPTONOTMATCH)";
    case PJMEDIA_SRTP_EINKEYLEN: return "Invalid SRTP key length for specific crypto (PJMEDIA_SRTP_EINKEYLEN)";
    case PJMEDIA_SRTP_ENOTSUPCRYPTO: return "Unsupported SRTP crypto-suite (PJMEDIA_SRTP_ENOTSUPCRYPTO)";
    case PJMEDIA_SRTP_ESDPAMBIGUEANS: return "SRTP SDP contains ambigue answer (PJMEDIA_SRTP_ESDPAMBIGUEANS)";
    case PJMEDIA_SRTP_ESDPDUPCRYPTOTAG: return "Duplicated SRTP crypto tag (PJMEDIA_SRTP_ESDPDUPCRYPTOTAG)";
    case PJMEDIA_SRTP_ESDPINCRYPTO: return "Invalid SRTP crypto attribute (PJMEDIA_SRTP_ESDPINCRYPTO)";
    case PJMEDIA_SRTP_ESDPINCRYPTOTAG: return "Invalid SRTP crypto tag (PJMEDIA_SRTP_ESDPINCRYPTOTAG)";
    case PJMEDIA_SRTP_ESDPINTRANSPORT: return "Invalid SDP media transport for SRTP (PJMEDIA_SRTP_ESDPINTRANSPORT)";
    case PJMEDIA_SRTP_ESDPREQCRYPTO: return "SRTP crypto attribute required (PJMEDIA_SRTP_ESDPREQCRYPTO)";
    default: break;
    }
    // The code minus the start is libsrtp's own number: start + 7 reads "libsrtp error 7". Other
    // codes in the registered range give an empty text.
    if (st >= PJMEDIA_LIBSRTP_ERRNO_START && st < PJMEDIA_LIBSRTP_ERRNO_START + 40)
        return "libsrtp error " + std::to_string(st - PJMEDIA_LIBSRTP_ERRNO_START) + " (PJMEDIA_LIBSRTP_ERRNO)";
    return {};
}

} // namespace

pj_status_t pjmedia_srtp_init_lib()
{
    static std::once_flag once;
    static pj_status_t status = PJ_SUCCESS;
    std::call_once(once, [] {
        // 60 codes from +180 reach +239, which covers the SDES codes and 40 libsrtp errors.
        // Registering comes first so that the failure log below finds its text.
        pj_register_strerror(PJMEDIA_SRTP_ECRYPTONOTMATCH, 60, &srtp_strerror);
        srtp_err_status_t err = srtp_init();
        // Replaces algorithms in libsrtp's crypto kernel, so it needs srtp_init to have succeeded.
        if (err == srtp_err_status_ok)
            err = pjmedia_srtp_use_openssl_crypto();
        if (err != srtp_err_status_ok) {
            status = PJMEDIA_LIBSRTP_ERRNO_START + static_cast<pj_status_t>(err);
            PJ_LOG(1, (THIS_FILE, "Error initializing SRTP library: %s", pj_strerror(status).c_str()));
        }
    });
    return status;
}

bool pjmedia_srtp_random(unsigned char* out, std::size_t len)
{
    return len == 0 || RAND_bytes(out, static_cast<int>(len)) == 1;
}

std::string pjmedia_srtp_key_tag(std::string_view key)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    // Four digest octets make the eight hex digits, hence the minimum length.
    if (EVP_Digest(key.data(), key.size(), md, &md_len, EVP_sha256(), nullptr) != 1 || md_len < 4)
        return "#????????";
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", md[0], md[1], md[2], md[3]);
    return buf;
}
