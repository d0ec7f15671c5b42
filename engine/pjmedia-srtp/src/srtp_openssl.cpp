// AES-128 counter mode and HMAC-SHA1 for libsrtp, on the processor's AES and SHA instructions. The system's
// libsrtp2 brings its own crypto, which costs several times the packet's send. Counter mode runs the AES
// instructions directly where the processor has them (OpenSSL's AES-ECB elsewhere); SHA-1 is OpenSSL's. Both
// are given to libsrtp's crypto kernel under the ids of its own (it runs its self test on them first: RFC
// 3711's key stream and RFC 2202's HMAC vector), so every session made afterwards, its key derivation
// included, uses them.
#include "srtp_openssl.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <srtp2/auth.h>
#include <srtp2/cipher.h>

#include <arpa/inet.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kAesKey = 16;
constexpr int kSalt = 14;
constexpr int kKeyWithSalt = kAesKey + kSalt;  // what libsrtp hands an AES_ICM_128 cipher
constexpr int kBlock = 16;
constexpr int kChunkBlocks = 32;  // counter blocks encrypted per EVP call (a 512-byte key stream)

// Counter mode over an AES-ECB context keyed once per session key: a packet's key stream is its counter
// blocks encrypted in one call. Setting a new counter on an EVP counter-mode context re-runs OpenSSL's
// whole cipher set-up (parameter look-ups by name) on every packet, which cost as much as the cipher.
struct AesIcm {
    EVP_CIPHER_CTX* ctx = nullptr;  // where the processor has no AES instructions
    alignas(16) uint8_t round_keys[11 * 16] = {};  // where it has them
    bool aesni = false;
    uint8_t offset[kBlock] = {};   // the salt, last two octets zero
    uint8_t counter[kBlock] = {};  // the next counter block
    uint8_t stream[kBlock] = {};   // key stream left over from the last partial block
    unsigned stream_left = 0;      // its unused octets (at its end)
};

extern const srtp_cipher_type_t kAesIcm;
extern const srtp_auth_type_t kHmac;

// The counter block's big-endian increment (RFC 3711 4.1.1 counts in the low 16 bits; a packet never
// carries past them, and a carry beyond goes on as OpenSSL's counter mode would).
void next_counter(uint8_t* c)
{
    for (int i = kBlock - 1; i >= 0; --i)
        if (++c[i] != 0)
            break;
}

// ---- AES with the processor's instructions ------------------------------------------------------------
// The packet's counter blocks are encrypted here directly: a call into OpenSSL's cipher goes through its
// provider's dispatch (several functions over several pages of code) for a few blocks, and after every
// packet's send the kernel has pushed that code out of the caches again. Used when the processor has AES
// instructions; libsrtp's self test (RFC 3711's key stream) runs on this path when it is registered.
#if defined(__x86_64__)
bool cpu_has_aes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

__attribute__((target("aes,sse4.1"))) __m128i expand_step(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// The AES-128 key schedule (FIPS 197 5.2): eleven round keys.
__attribute__((target("aes,sse4.1"))) void aesni_expand(const uint8_t* key, uint8_t* out)
{
    auto* rk = reinterpret_cast<__m128i*>(out);
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    rk[0] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x01)); rk[1] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x02)); rk[2] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x04)); rk[3] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x08)); rk[4] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x10)); rk[5] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x20)); rk[6] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x40)); rk[7] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x80)); rk[8] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x1b)); rk[9] = k;
    k = expand_step(k, _mm_aeskeygenassist_si128(k, 0x36)); rk[10] = k;
}

// Encrypts BLOCKS 16-octet blocks from IN into OUT, four at a time where it can (the instructions overlap).
__attribute__((target("aes,sse4.1"))) void aesni_encrypt(const uint8_t* round_keys, const uint8_t* in, uint8_t* out,
                                                         std::size_t blocks)
{
    const auto* rk = reinterpret_cast<const __m128i*>(round_keys);
    std::size_t b = 0;
    for (; b + 4 <= blocks; b += 4) {
        __m128i x[4];
        for (int i = 0; i < 4; ++i)
            x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (b + i) * kBlock)), rk[0]);
        for (int r = 1; r < 10; ++r)
            for (int i = 0; i < 4; ++i)
                x[i] = _mm_aesenc_si128(x[i], rk[r]);
        for (int i = 0; i < 4; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (b + i) * kBlock), _mm_aesenclast_si128(x[i], rk[10]));
    }
    for (; b < blocks; ++b) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b * kBlock)), rk[0]);
        for (int r = 1; r < 10; ++r)
            x = _mm_aesenc_si128(x, rk[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), _mm_aesenclast_si128(x, rk[10]));
    }
}
#else
bool cpu_has_aes() { return false; }
void aesni_expand(const uint8_t*, uint8_t*) {}
void aesni_encrypt(const uint8_t*, const uint8_t*, uint8_t*, std::size_t) {}
#endif

bool use_aesni()
{
    static const bool has = cpu_has_aes();
    return has;
}

srtp_err_status_t aes_alloc(srtp_cipher_t** c, int key_len, int)
{
    if (key_len != kKeyWithSalt)
        return srtp_err_status_bad_param;
    auto* cipher = new (std::nothrow) srtp_cipher_t{};
    auto* st = new (std::nothrow) AesIcm;
    if (!cipher || !st || !(st->ctx = EVP_CIPHER_CTX_new())) {
        delete cipher;
        delete st;
        return srtp_err_status_alloc_fail;
    }
    cipher->type = &kAesIcm;
    cipher->state = st;
    cipher->key_len = key_len;
    cipher->algorithm = SRTP_AES_ICM_128;
    *c = cipher;
    return srtp_err_status_ok;
}

srtp_err_status_t aes_dealloc(srtp_cipher_t* c)
{
    auto* st = static_cast<AesIcm*>(c->state);
    EVP_CIPHER_CTX_free(st->ctx);
    OPENSSL_cleanse(st, sizeof *st);
    delete st;
    delete c;
    return srtp_err_status_ok;
}

srtp_err_status_t aes_init(void* state, const uint8_t* key)
{
    auto* st = static_cast<AesIcm*>(state);
    std::memset(st->offset, 0, sizeof st->offset);
    std::memcpy(st->offset, key + kAesKey, kSalt);
    std::memcpy(st->counter, st->offset, kBlock);
    st->stream_left = 0;
    st->aesni = use_aesni();
    if (st->aesni) {
        aesni_expand(key, st->round_keys);
        return srtp_err_status_ok;
    }
    EVP_CIPHER_CTX_reset(st->ctx);
    if (EVP_EncryptInit_ex(st->ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1)
        return srtp_err_status_init_fail;
    EVP_CIPHER_CTX_set_padding(st->ctx, 0);
    return srtp_err_status_ok;
}

srtp_err_status_t aes_set_iv(void* state, uint8_t* iv, srtp_cipher_direction_t)
{
    auto* st = static_cast<AesIcm*>(state);
    for (int i = 0; i < kBlock; ++i)
        st->counter[i] = static_cast<uint8_t>(st->offset[i] ^ iv[i]);
    st->stream_left = 0;
    return srtp_err_status_ok;
}

void xor_into(uint8_t* buf, const uint8_t* stream, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, buf + i, 8);
        std::memcpy(&b, stream + i, 8);
        a ^= b;
        std::memcpy(buf + i, &a, 8);
    }
    for (; i < n; ++i)
        buf[i] ^= stream[i];
}

// Encrypts (or decrypts: the same) len octets in place, going on from where the last call left the key
// stream.
srtp_err_status_t aes_crypt(void* state, uint8_t* buf, unsigned int* len)
{
    auto* st = static_cast<AesIcm*>(state);
    std::size_t left = *len;
    if (st->stream_left > 0) {
        const std::size_t n = std::min<std::size_t>(left, st->stream_left);
        xor_into(buf, st->stream + (kBlock - st->stream_left), n);
        st->stream_left -= static_cast<unsigned>(n);
        buf += n;
        left -= n;
    }
    uint8_t counters[kChunkBlocks * kBlock];
    uint8_t stream[kChunkBlocks * kBlock];
    while (left > 0) {
        const std::size_t blocks = std::min<std::size_t>((left + kBlock - 1) / kBlock, kChunkBlocks);
        // The low 32 bits are counted in a register (a byte increment in memory, read back as a whole
        // block, stalls the store forwarding on every block); a carry out of them goes the slow way.
        uint32_t low;
        std::memcpy(&low, st->counter + kBlock - 4, 4);
        low = ntohl(low);
        if (low <= UINT32_MAX - blocks) {
            for (std::size_t b = 0; b < blocks; ++b) {
                const uint32_t be = htonl(low + static_cast<uint32_t>(b));
                std::memcpy(counters + b * kBlock, st->counter, kBlock - 4);
                std::memcpy(counters + b * kBlock + kBlock - 4, &be, 4);
            }
            const uint32_t be = htonl(low + static_cast<uint32_t>(blocks));
            std::memcpy(st->counter + kBlock - 4, &be, 4);
        } else {
            for (std::size_t b = 0; b < blocks; ++b) {
                std::memcpy(counters + b * kBlock, st->counter, kBlock);
                next_counter(st->counter);
            }
        }
        if (st->aesni) {
            aesni_encrypt(st->round_keys, counters, stream, blocks);
        } else {
            int out = 0;
            if (EVP_EncryptUpdate(st->ctx, stream, &out, counters, static_cast<int>(blocks * kBlock)) != 1 ||
                out != static_cast<int>(blocks * kBlock))
                return srtp_err_status_cipher_fail;
        }
        const std::size_t n = std::min<std::size_t>(left, blocks * kBlock);
        xor_into(buf, stream, n);
        buf += n;
        left -= n;
        if (n < blocks * kBlock) {
            // keep the rest of the last block for the next call
            st->stream_left = static_cast<unsigned>(blocks * kBlock - n);
            std::memcpy(st->stream + (kBlock - st->stream_left), stream + n, st->stream_left);
        }
    }
    return srtp_err_status_ok;
}

// RFC 3711 B.2: the key stream of session key 2B7E...4F3C and salt F0F1...FCFD at index 0.
const uint8_t kAesKeyVec[kKeyWithSalt] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7,
                                          0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c, 0xf0, 0xf1, 0xf2, 0xf3,
                                          0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
uint8_t kAesIdx[16] = {};
const uint8_t kAesPlain[32] = {};
const uint8_t kAesCipher[32] = {0xe0, 0x3e, 0xad, 0x09, 0x35, 0xc9, 0x5e, 0x80, 0xe1, 0x66, 0xb1,
                                0x6d, 0xd9, 0x2b, 0x4e, 0xb4, 0xd2, 0x35, 0x13, 0x16, 0x2b, 0x02,
                                0xd0, 0xf7, 0x2a, 0x43, 0xa2, 0xfe, 0x4a, 0x5f, 0x97, 0xab};
const srtp_cipher_test_case_t kAesTest = {kKeyWithSalt, kAesKeyVec, kAesIdx, 32, kAesPlain, 32, kAesCipher,
                                          0,            nullptr,    0,       nullptr};

const srtp_cipher_type_t kAesIcm = {aes_alloc, aes_dealloc, aes_init, nullptr, aes_crypt, aes_crypt,
                                    aes_set_iv, nullptr,    "AES-128 counter mode (OpenSSL)", &kAesTest,
                                    SRTP_AES_ICM_128};

// ---- HMAC-SHA1 over the inner and outer pads digested once per key ---------------------------------------
// The SHA-1 state is a plain structure here: a packet starts from a copy of the inner pad's state, with no
// allocation (the EVP digest contexts of OpenSSL 3 allocate on every copy). OpenSSL marks this interface
// deprecated; it stays the fastest way to SHA-1 in OpenSSL and is not going away in the 3.x series.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct Hmac {
    SHA_CTX inner_pad;
    SHA_CTX outer_pad;
    SHA_CTX work;
};

srtp_err_status_t hmac_alloc(srtp_auth_t** a, int key_len, int out_len)
{
    if (key_len < 0 || key_len > 64 || out_len < 0 || out_len > 20)
        return srtp_err_status_bad_param;
    auto* auth = new (std::nothrow) srtp_auth_t{};
    auto* h = new (std::nothrow) Hmac{};
    if (!auth || !h) {
        delete auth;
        delete h;
        return srtp_err_status_alloc_fail;
    }
    auth->type = &kHmac;
    auth->state = h;
    auth->out_len = out_len;
    auth->key_len = key_len;
    auth->prefix_len = 0;
    *a = auth;
    return srtp_err_status_ok;
}

srtp_err_status_t hmac_dealloc(srtp_auth_t* a)
{
    auto* h = static_cast<Hmac*>(a->state);
    OPENSSL_cleanse(h, sizeof *h);
    delete h;
    delete a;
    return srtp_err_status_ok;
}

srtp_err_status_t hmac_start(void* state)
{
    auto* h = static_cast<Hmac*>(state);
    h->work = h->inner_pad;
    return srtp_err_status_ok;
}

srtp_err_status_t hmac_init(void* state, const uint8_t* key, int key_len)
{
    auto* h = static_cast<Hmac*>(state);
    if (key_len < 0 || key_len > 64)
        return srtp_err_status_bad_param;
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        const uint8_t k = i < key_len ? key[i] : 0;
        ipad[i] = static_cast<uint8_t>(k ^ 0x36);
        opad[i] = static_cast<uint8_t>(k ^ 0x5c);
    }
    const bool ok = SHA1_Init(&h->inner_pad) == 1 && SHA1_Update(&h->inner_pad, ipad, sizeof ipad) == 1 &&
                    SHA1_Init(&h->outer_pad) == 1 && SHA1_Update(&h->outer_pad, opad, sizeof opad) == 1;
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    return ok ? hmac_start(state) : srtp_err_status_init_fail;
}

srtp_err_status_t hmac_update(void* state, const uint8_t* buf, int len)
{
    auto* h = static_cast<Hmac*>(state);
    return SHA1_Update(&h->work, buf, static_cast<size_t>(len)) == 1 ? srtp_err_status_ok : srtp_err_status_auth_fail;
}

srtp_err_status_t hmac_compute(void* state, const uint8_t* buf, int len, int tag_len, uint8_t* tag)
{
    auto* h = static_cast<Hmac*>(state);
    if (tag_len < 0 || tag_len > 20)
        return srtp_err_status_bad_param;
    uint8_t inner[SHA_DIGEST_LENGTH], mac[SHA_DIGEST_LENGTH];
    SHA_CTX outer = h->outer_pad;
    if (SHA1_Update(&h->work, buf, static_cast<size_t>(len)) != 1 || SHA1_Final(inner, &h->work) != 1 ||
        SHA1_Update(&outer, inner, sizeof inner) != 1 || SHA1_Final(mac, &outer) != 1)
        return srtp_err_status_auth_fail;
    std::memcpy(tag, mac, static_cast<size_t>(tag_len));
    return srtp_err_status_ok;
}

#pragma GCC diagnostic pop

// RFC 2202 test case 1.
const uint8_t kHmacKey[20] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                              0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
const uint8_t kHmacData[8] = {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'};
const uint8_t kHmacTag[20] = {0xb6, 0x17, 0x31, 0x86, 0x55, 0x05, 0x72, 0x64, 0xe2, 0x8b,
                              0xc0, 0xb6, 0xfb, 0x37, 0x8c, 0x8e, 0xf1, 0x46, 0xbe, 0x00};
const srtp_auth_test_case_t kHmacTest = {20, kHmacKey, 8, kHmacData, 20, kHmacTag, nullptr};

const srtp_auth_type_t kHmac = {hmac_alloc,  hmac_dealloc, hmac_init, hmac_compute, hmac_update, hmac_start,
                                "HMAC-SHA1 (OpenSSL)", &kHmacTest, SRTP_HMAC_SHA1};

} // namespace

srtp_err_status_t pjmedia_srtp_use_openssl_crypto()
{
    srtp_err_status_t err = srtp_replace_cipher_type(&kAesIcm, SRTP_AES_ICM_128);
    if (err == srtp_err_status_ok)
        err = srtp_replace_auth_type(&kHmac, SRTP_HMAC_SHA1);
    return err;
}
