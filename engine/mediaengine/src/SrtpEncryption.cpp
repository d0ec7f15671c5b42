/*
 * Protects and unprotects RTP and RTCP packets with libsrtp, using one session for each direction.
 * The profile and the local SSRC are set first; SetKeys then builds both sessions through
 * AddStream and sets enabled_. Until that happens Run copies packets through unchanged. The four
 * packet methods differ only in the two flags they pass to Run, which reports a packet it could
 * not process as zero output bytes.
 */
#include "mediaengine/SrtpEncryption.h"

#include <pjlib/base64.h>
#include <pjlib/log.h>
#include <pjmedia-srtp/srtp_lib.h>

#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kSender = "srtp_encryption";
constexpr int kMaxPacket = 2048;

// Case 3 encrypts without an authentication tag, and case 4 authenticates without encrypting. Any
// unlisted number falls back to the default, so a wrong profile is not reported.
void set_profile_policy(int profile, srtp_crypto_policy_t* p)
{
    switch (profile) {
    case 2: srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(p); break;
    case 3: srtp_crypto_policy_set_aes_cm_128_null_auth(p); break;
    case 4: srtp_crypto_policy_set_null_cipher_hmac_sha1_80(p); break;
    default: srtp_crypto_policy_set_rtp_default(p); break;  // AES_CM_128_HMAC_SHA1_80
    }
}

} // namespace

SrtpEncryption::SrtpEncryption() = default;

SrtpEncryption::~SrtpEncryption()
{
    // Either session is null if SetKeys never ran or if it freed the session after refusing its
    // key.
    if (send_session_) srtp_dealloc(send_session_);
    if (receive_session_) srtp_dealloc(receive_session_);
}

int SrtpEncryption::ClearSsrc()
{
    local_ssrc_ = 0;
    return 0;
}

// The number is not checked, and it takes effect only when SetKeys next builds the streams.
int SrtpEncryption::SetProfile(int profile)
{
    profile_ = profile;
    return 0;
}

int SrtpEncryption::SetSsrc(uint32_t ssrc)
{
    local_ssrc_ = ssrc;
    return 0;
}

int SrtpEncryption::AddStream(srtp_ctx_t_* session, bool inbound, const char* key_text)
{
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    set_profile_policy(profile_, &policy.rtp);
    set_profile_policy(profile_, &policy.rtcp);
    const size_t text_len = key_text ? std::strlen(key_text) : 0;
    // Called without a buffer to get the decoded size, so a key of the wrong length is refused
    // before any memory is set aside for it.
    const size_t bound = Base64Decode(key_text, text_len, nullptr, 0);
    if (bound != size_t(kKeyLength)) {
        PJ_LOG(3, (kSender, "Key size (%d) doesn't match the selected srtp profile (required %d)", int(bound), kKeyLength));
        return -1;
    }
    std::vector<unsigned char> key(bound + 2, 0);
    int rc = 0;
    if (Base64Decode(key_text, text_len, key.data(), key.size()) != bound) {
        PJ_LOG(3, (kSender, "Error decoding key"));
        rc = -2;
    } else {
        // The remote SSRC is not known in advance, so the receive stream accepts any. The send
        // stream is tied to local_ssrc_, and libsrtp refuses to protect a packet that carries
        // another one.
        policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_specific;
        policy.ssrc.value = inbound ? 0 : local_ssrc_;
        // The policy only points at the key, so the vector must live until srtp_add_stream has
        // returned.
        policy.key = key.data();
        policy.next = nullptr;
        srtp_err_status_t err = srtp_add_stream(session, &policy);
        if (err != srtp_err_status_ok) {
            PJ_LOG(3, (kSender, "Failed to add %s stream to srtp session (%d)", inbound ? "incoming" : "outgoing", int(err)));
            rc = -3;
        }
    }
    // The failures above set rc instead of returning, so that the decoded key is cleared on those
    // paths too.
    std::memset(key.data(), 0, key.size());
    return rc;
}

// Call it once on a fresh object, as srtp_create overwrites the session pointers. Returns -1 when
// the library or a session cannot be set up, -2 for the receive key and -3 for the send key.
int SrtpEncryption::SetKeys(const char* send_key, const char* receive_key)
{
    if (pjmedia_srtp_init_lib() != PJ_SUCCESS) return -1;
    srtp_err_status_t err = srtp_create(&send_session_, nullptr);
    if (err == srtp_err_status_ok) err = srtp_create(&receive_session_, nullptr);
    if (err != srtp_err_status_ok) {
        PJ_LOG(2, (kSender, "Failed to create srtp session (%d)", int(err)));
        return -1;
    }
    if (AddStream(receive_session_, true, receive_key) != 0) {
        srtp_dealloc(receive_session_);
        // Set to null so that the destructor does not free the session a second time.
        receive_session_ = nullptr;
        return -2;
    }
    if (AddStream(send_session_, false, send_key) != 0) {
        srtp_dealloc(send_session_);
        send_session_ = nullptr;
        return -3;
    }
    PJ_LOG(4, (kSender, "SRTP profile %d on SSRC %08x: send key %s, receive key %s", profile_, unsigned(local_ssrc_),
               pjmedia_srtp_key_tag(send_key).c_str(), pjmedia_srtp_key_tag(receive_key).c_str()));
    // Set last, so Run uses the sessions only when both have their stream.
    enabled_ = true;
    return 0;
}

void SrtpEncryption::Run(bool protect, bool rtcp, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out)
{
    *bytes_out = 0;
    if (!in || !out || bytes_in <= 0 || bytes_in > kMaxPacket) return;
    // libsrtp works in place, so the packet is copied and the input stays as it was. Protecting
    // makes it longer, so out needs spare room: with the 80-bit tag, 10 bytes for RTP and 14 for
    // RTCP, which also carries a 4-byte index.
    std::memcpy(out, in, size_t(bytes_in));
    if (!enabled_) {
        *bytes_out = bytes_in;
        return;
    }
    int len = bytes_in;
    srtp_err_status_t err;
    if (protect)
        err = rtcp ? srtp_protect_rtcp(send_session_, out, &len) : srtp_protect(send_session_, out, &len);
    else
        err = rtcp ? srtp_unprotect_rtcp(receive_session_, out, &len) : srtp_unprotect(receive_session_, out, &len);
    if (err == srtp_err_status_ok) {
        *bytes_out = len;
        return;
    }
    // the first few and then every hundredth: a flood of bad packets must not flood the log
    const unsigned n = ++failures_;
    // Failures 1, 2, 3, 100 and 200 are logged, for example. Both directions share the count.
    if (n > 3 && n % 100 != 0) return;
    if (protect)
        PJ_LOG(3, (kSender, "srtp_protect: err=%d", int(err)));
    else if (err == srtp_err_status_replay_fail)
        PJ_LOG(3, (kSender, "srtp_unprotect: replay error"));
    else if (err == srtp_err_status_auth_fail)
        PJ_LOG(3, (kSender, "srtp_unprotect: auth check fail"));
    else
        PJ_LOG(3, (kSender, "srtp_unprotect: unknown err %d", int(err)));
}

void SrtpEncryption::encrypt(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out)
{
    Run(true, false, in, out, bytes_in, bytes_out);
}

void SrtpEncryption::decrypt(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out)
{
    Run(false, false, in, out, bytes_in, bytes_out);
}

void SrtpEncryption::encrypt_rtcp(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out)
{
    Run(true, true, in, out, bytes_in, bytes_out);
}

void SrtpEncryption::decrypt_rtcp(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out)
{
    Run(false, true, in, out, bytes_in, bytes_out);
}
