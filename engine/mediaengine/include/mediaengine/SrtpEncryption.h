#pragma once
// SRTP of a voice channel: the voice engine hands every outgoing RTP and RTCP packet to encrypt /
// encrypt_rtcp before sending and every incoming one to decrypt / decrypt_rtcp before decoding.
// VOE_EnableSrtp makes one per channel from a crypto profile and two base64 key texts (send, receive).
//
// Profiles (one libsrtp policy for RTP and RTCP alike):
//   1 (and any value but 2, 3, 4)  AES_CM_128_HMAC_SHA1_80  confidentiality and authentication
//   2                              AES_CM_128_HMAC_SHA1_32  confidentiality and authentication
//   3                              AES_CM_128_NULL_AUTH     confidentiality only
//   4                              NULL_CIPHER_HMAC_SHA1_80 authentication only
// Every profile takes a 30-byte master key and salt, exactly 40 base64 characters: libsrtp derives the
// session keys (for profile 4 the authentication key) from it, so an empty key never passes.
//
// Threads: encrypt and encrypt_rtcp run on the channel's sending thread, decrypt and decrypt_rtcp on
// its receive path; the send and the receive session are separate, each used from one side only.
// SetKeys runs before the object is registered with a channel.
#include "mediaengine/webrtc_types.h"

#include <atomic>
#include <cstdint>

struct srtp_ctx_t_;

class SrtpEncryption final : public webrtc::Encryption {
public:
    SrtpEncryption();
    ~SrtpEncryption() override;
    SrtpEncryption(const SrtpEncryption&) = delete;
    SrtpEncryption& operator=(const SrtpEncryption&) = delete;

    int ClearSsrc();
    int SetProfile(int profile);
    int SetSsrc(uint32_t ssrc);
    // 0; -1 when a libsrtp session cannot be made; -2 when the receive key (or its stream) is refused,
    // -3 when the send key (or its stream) is; then the object stays disabled (packets pass unchanged).
    int SetKeys(const char* send_key, const char* receive_key);
    bool enabled() const { return enabled_; }

    // Write at most bytes_in + 16 (RTP) or + 20 (RTCP) bytes into out; *bytes_out 0 drops the packet.
    void encrypt(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override;
    void decrypt(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override;
    void encrypt_rtcp(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override;
    void decrypt_rtcp(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override;

    // The master key and salt length of every profile, and its base64 text length.
    static constexpr int kKeyLength = 30;
    static constexpr int kKeyTextLength = 40;

private:
    int AddStream(srtp_ctx_t_* session, bool inbound, const char* key_text);
    void Run(bool protect, bool rtcp, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out);

    uint32_t local_ssrc_ = 0;
    srtp_ctx_t_* send_session_ = nullptr;
    srtp_ctx_t_* receive_session_ = nullptr;
    int profile_ = 1;
    std::atomic<bool> enabled_{false};
    std::atomic<unsigned> failures_{0};  // per-packet failures, for the rate of their log lines
};
