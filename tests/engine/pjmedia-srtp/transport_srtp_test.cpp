// The SRTP media transport: SDES attribute values, the offer and answer between two wrappers for every
// pair of SRTP uses and for broken answers, protected packets against RFC 3711 computed here from OpenSSL's
// AES and HMAC, and packets between two UDP transports on loopback through a man in the middle who
// replays and alters them.
#include "pjmedia-srtp/transport_srtp.h"

#include "media_fakes.h"
#include "pjlib/base64.h"
#include "pjlib/log.h"
#include "pjlib/pool.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia/transport_udp.h"
#include "wait.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// ---- SDES attribute values ---------------------------------------------------------------------------

const std::string kKey40 = "WnD7c1ksDGs+dIefCen2RXEp4l1TFVSYGhshawBP"; // 30 bytes

TEST(SdesCrypto, ParseTable)
{
    // 40 base64 characters make 30 bytes, a 16-byte key and a 14-byte salt. Cutting the text to 36
    // characters leaves 27 bytes, which decode but have the wrong length, so the status differs
    // from that of text that is not base64. The unknown suite passes with three bytes because its
    // key length cannot be known. Refused rows put 0 and "" for fields that are not compared.
    struct Case {
        const char* name;
        std::string value;
        pj_status_t status;
        unsigned tag;
        const char* suite;
    } cases[] = {
        {"Plain", "1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40, PJ_SUCCESS, 1, "AES_CM_128_HMAC_SHA1_80"},
        {"LifetimeIgnored", "7 AES_CM_128_HMAC_SHA1_32 inline:" + kKey40 + "|2^20", PJ_SUCCESS, 7,
         "AES_CM_128_HMAC_SHA1_32"},
        {"SessionParamsIgnored", "2 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40 + " KDR=1", PJ_SUCCESS, 2,
         "AES_CM_128_HMAC_SHA1_80"},
        {"UnknownSuiteParsesUnchecked", "3 F8_128_HMAC_SHA1_80 inline:YWJj", PJ_SUCCESS, 3, "F8_128_HMAC_SHA1_80"},
        {"MkiRefused", "1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40 + "|2^20|1:4", PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"ShortKey", "1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40.substr(0, 36), PJMEDIA_SRTP_EINKEYLEN, 0, ""},
        {"NotBase64", "1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40.substr(0, 39) + "*", PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"NoInline", "1 AES_CM_128_HMAC_SHA1_80 " + kKey40, PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"TagZero", "0 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40, PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"TagNotANumber", "x AES_CM_128_HMAC_SHA1_80 inline:" + kKey40, PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"TagTooLong", "1234567890 AES_CM_128_HMAC_SHA1_80 inline:" + kKey40, PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"NoKeyParams", "1 AES_CM_128_HMAC_SHA1_80", PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
        {"Empty", "", PJMEDIA_SRTP_ESDPINCRYPTO, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjmedia_sdes_crypto out;
        EXPECT_EQ(pjmedia_sdes_parse(c.value, &out), c.status);
        // The output fields are looked at only after success; what a refused value leaves in them
        // is not part of the test.
        if (c.status != PJ_SUCCESS)
            continue;
        EXPECT_EQ(out.tag, c.tag);
        EXPECT_EQ(out.suite, c.suite);
    }
    pjmedia_sdes_crypto out;
    // Printing and parsing are checked against each other with a raw 30-byte key, so the base64
    // form, the tag and the suite all have to survive the trip.
    ASSERT_EQ(pjmedia_sdes_parse(pjmedia_sdes_print(5, "AES_CM_128_HMAC_SHA1_32", std::string(30, '\x7f')), &out), PJ_SUCCESS);
    EXPECT_EQ(out.tag, 5u);
    EXPECT_EQ(out.key, std::string(30, '\x7f'));
}

// ---- offer and answer --------------------------------------------------------------------------------

struct NullTransport final : pjmedia_transport {
    // The offer and answer tests send no packets, so the member transport only has to exist and
    // report success.
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
};

// Puts a fixed session head in front of the given media lines. The c= line in it is needed, since
// an enabled line without any connection would not parse.
pjmedia_sdp_session* parse(pj_pool_t* pool, const std::string& media)
{
    std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + media;
    pjmedia_sdp_session* sdp = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, text.data(), text.size(), &sdp), PJ_SUCCESS) << text;
    return sdp;
}

// The new member transport is handed to the wrapper, and the tests close only the wrapper. An
// empty crypto list leaves the suites to the wrapper, which then offers the 80-bit suite as tag 1
// and the 32-bit one as tag 2.
pjmedia_transport* wrap(pjmedia_srtp_use use, std::vector<pjmedia_srtp_crypto> crypto = {})
{
    pjmedia_srtp_setting s;
    s.use = use;
    s.crypto = std::move(crypto);
    pjmedia_transport* tp = nullptr;
    EXPECT_EQ(pjmedia_transport_srtp_create(new NullTransport, &s, &tp), PJ_SUCCESS);
    return tp;
}

// Returns a copy taken at the time of the call, so a test that waits for a counter to change has
// to call this again each time.
pjmedia_srtp_info info_of(const pjmedia_transport* tp)
{
    pjmedia_srtp_info i;
    EXPECT_EQ(pjmedia_transport_srtp_get_info(tp, &i), PJ_SUCCESS);
    return i;
}

// One offer and answer between an offering and an answering wrapper; the first failing step's status.
struct Exchange {
    // Both descriptions live in this pool, so the Exchange has to outlast each use of its offer
    // and answer.
    pj::PoolPtr pool = pj::makePool("srtp_test", 4000, 4000);
    pjmedia_sdp_session* offer = nullptr;
    pjmedia_sdp_session* answer = nullptr;

    // The order is that of a real call: the offerer writes its offer, the answerer sees that offer
    // before it writes the answer, and only then do both start. Each media_start gets its own
    // side's description first and the peer's second, so the two calls swap their arguments.
    pj_status_t run(pjmedia_transport* a, pjmedia_transport* b, const std::string& line_text = "m=audio 4000 RTP/AVP 0\r\n")
    {
        // Both sides begin with the same plain line. encode_sdp changes the session in place,
        // adding crypto attributes and possibly changing the profile, and the tests read the
        // result from offer and answer.
        offer = parse(pool.get(), line_text);
        answer = parse(pool.get(), line_text);
        pj_status_t st = a->media_create(pool.get(), 0, nullptr, 0);
        if (st == PJ_SUCCESS) st = a->encode_sdp(pool.get(), offer, nullptr, 0);
        if (st == PJ_SUCCESS) st = b->media_create(pool.get(), 0, offer, 0);
        if (st == PJ_SUCCESS) st = b->encode_sdp(pool.get(), answer, offer, 0);
        if (st == PJ_SUCCESS) st = a->media_start(pool.get(), offer, answer, 0);
        if (st == PJ_SUCCESS) st = b->media_start(pool.get(), answer, offer, 0);
        return st;
    }
};

TEST(SrtpOfferAnswer, EveryPairOfUses)
{
    constexpr auto D = PJMEDIA_SRTP_DISABLED, O = PJMEDIA_SRTP_OPTIONAL, M = PJMEDIA_SRTP_MANDATORY;
    // An optional offerer keeps RTP/AVP and adds crypto lines, which a plain peer can ignore; a
    // mandatory one switches to RTP/SAVP. That explains the two refusals: a mandatory answerer
    // does not accept the plain profile even with crypto lines in it, and a disabled one cannot
    // take RTP/SAVP.
    struct Case {
        const char* name;
        pjmedia_srtp_use offerer, answerer;
        pj_status_t status;
        bool active;
        const char* offer_profile;
        const char* answer_profile;
    } cases[] = {
        {"OptionalBoth", O, O, PJ_SUCCESS, true, "RTP/AVP", "RTP/AVP"},
        {"MandatoryBoth", M, M, PJ_SUCCESS, true, "RTP/SAVP", "RTP/SAVP"},
        {"MandatoryOfferOptionalAnswer", M, O, PJ_SUCCESS, true, "RTP/SAVP", "RTP/SAVP"},
        {"OptionalOfferPlainAnswer", O, D, PJ_SUCCESS, false, "RTP/AVP", "RTP/AVP"},
        {"PlainOfferOptionalAnswer", D, O, PJ_SUCCESS, false, "RTP/AVP", "RTP/AVP"},
        {"PlainBoth", D, D, PJ_SUCCESS, false, "RTP/AVP", "RTP/AVP"},
        {"OptionalOfferMandatoryAnswer", O, M, PJMEDIA_SRTP_ESDPINTRANSPORT, false, "RTP/AVP", ""},
        {"MandatoryOfferPlainAnswer", M, D, PJMEDIA_SRTP_ESDPINTRANSPORT, false, "RTP/SAVP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjmedia_transport* a = wrap(c.offerer);
        pjmedia_transport* b = wrap(c.answerer);
        Exchange x;
        EXPECT_EQ(x.run(a, b), c.status);
        // The offer is checked in the refused cases as well, since it is complete before the
        // answerer gets to see it.
        EXPECT_EQ(x.offer->media[0]->desc.transport, c.offer_profile);
        EXPECT_EQ(pjmedia_sdp_media_find_attr(x.offer->media[0], "crypto") != nullptr, c.offerer != D);
        // After a refusal the answer may not have been written, so only successful exchanges have
        // their answer and both wrappers examined.
        if (c.status == PJ_SUCCESS) {
            EXPECT_EQ(x.answer->media[0]->desc.transport, c.answer_profile);
            EXPECT_EQ(pjmedia_sdp_media_find_attr(x.answer->media[0], "crypto") != nullptr, c.active);
            for (const pjmedia_transport* t : {a, b}) {
                pjmedia_srtp_info i = info_of(t);
                EXPECT_EQ(i.active, c.active);
                if (c.active) {
                    EXPECT_EQ(i.tx_suite, "AES_CM_128_HMAC_SHA1_80");
                }
            }
            // the peer's use, noted for a later transport of the line
            EXPECT_EQ(info_of(a).peer_use, c.active ? (c.answer_profile == std::string("RTP/SAVP") ? M : O) : D);
        }
        pjmedia_transport_close(a);
        pjmedia_transport_close(b);
    }
}

TEST(SrtpOfferAnswer, SuiteChoiceAndTheKeysEachSideSendsWith)
{
    // the answerer speaks only the 32-bit suite: it answers the offer's second tag
    pjmedia_transport* a = wrap(PJMEDIA_SRTP_OPTIONAL);
    // The suite is given with an empty key, and the wrapper supplies one: the answer's crypto
    // value parses below, which takes a key of full length.
    pjmedia_transport* b = wrap(PJMEDIA_SRTP_OPTIONAL, {{"AES_CM_128_HMAC_SHA1_32", {}}});
    Exchange x;
    ASSERT_EQ(x.run(a, b), PJ_SUCCESS);
    const pjmedia_sdp_attr* answered = pjmedia_sdp_media_find_attr(x.answer->media[0], "crypto");
    ASSERT_NE(answered, nullptr);
    pjmedia_sdes_crypto ans, off;
    ASSERT_EQ(pjmedia_sdes_parse(answered->value, &ans), PJ_SUCCESS);
    // The tag names the offered line being accepted. The 32-bit suite was second in the offer, so
    // the answer says 2 even though it is the answerer's only suite.
    EXPECT_EQ(ans.tag, 2u);
    EXPECT_EQ(ans.suite, "AES_CM_128_HMAC_SHA1_32");
    ASSERT_EQ(pjmedia_sdes_parse(pjmedia_sdp_media_find_attr(x.offer->media[0], "crypto", "2")->value, &off), PJ_SUCCESS);
    EXPECT_NE(ans.key, off.key) << "each side sends with a key of its own";
    // The offerer learns the choice from the answer and sends with the 32-bit suite, although its
    // own first line named the 80-bit one.
    EXPECT_EQ(info_of(a).tx_suite, "AES_CM_128_HMAC_SHA1_32");
    EXPECT_EQ(info_of(b).rx_suite, "AES_CM_128_HMAC_SHA1_32");
    // two wrappers draw different keys
    pjmedia_transport* c = wrap(PJMEDIA_SRTP_OPTIONAL);
    pjmedia_transport* d = wrap(PJMEDIA_SRTP_OPTIONAL);
    Exchange y;
    ASSERT_EQ(y.run(c, d), PJ_SUCCESS);
    EXPECT_NE(std::string(pjmedia_sdp_media_find_attr(x.offer->media[0], "crypto")->value),
              std::string(pjmedia_sdp_media_find_attr(y.offer->media[0], "crypto")->value));
    for (auto* t : {a, b, c, d})
        pjmedia_transport_close(t);
}

// Answers and offers a wrapper must refuse; the refusal deactivates nothing it has not made.
TEST(SrtpOfferAnswer, BrokenOffersAndAnswers)
{
    const std::string k = "inline:" + kKey40;
    // A wrapper with default suites offers tags 1 and 2, so tag 3 is unknown to it, and tag 1 with
    // the 32-bit suite contradicts what tag 1 stood for. Two crypto lines in an answer leave the
    // choice open. In the last case "AAAA" is proper base64 but only three bytes long, so it fails
    // on key length.
    struct Case {
        const char* name;
        bool offerer_side;  // the broken description is the answer (the wrapper offered) or the offer
        pjmedia_srtp_use use;
        std::string text;
        pj_status_t status;
    } cases[] = {
        {"AnswerTagNotOffered", true, PJMEDIA_SRTP_OPTIONAL,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:3 AES_CM_128_HMAC_SHA1_80 " + k + "\r\n", PJMEDIA_SRTP_ESDPINCRYPTOTAG},
        {"AnswerSuiteNotTheTags", true, PJMEDIA_SRTP_OPTIONAL,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_32 " + k + "\r\n", PJMEDIA_SRTP_ECRYPTONOTMATCH},
        {"AnswerWithTwoCryptoLines", true, PJMEDIA_SRTP_OPTIONAL,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 " + k + "\r\na=crypto:2 AES_CM_128_HMAC_SHA1_32 " +
             k + "\r\n",
         PJMEDIA_SRTP_ESDPAMBIGUEANS},
        {"MandatoryAnswerWithoutCrypto", true, PJMEDIA_SRTP_MANDATORY, "m=audio 4000 RTP/SAVP 0\r\n",
         PJMEDIA_SRTP_ESDPREQCRYPTO},
        {"MandatoryAnswerInPlainProfile", true, PJMEDIA_SRTP_MANDATORY,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 " + k + "\r\n", PJMEDIA_SDP_EINPROTO},
        {"OfferWithADuplicatedTag", false, PJMEDIA_SRTP_OPTIONAL,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 " + k + "\r\na=crypto:1 AES_CM_128_HMAC_SHA1_32 " +
             k + "\r\n",
         PJMEDIA_SRTP_ESDPDUPCRYPTOTAG},
        {"SecureOfferWithoutCrypto", false, PJMEDIA_SRTP_OPTIONAL, "m=audio 4000 RTP/SAVP 0\r\n",
         PJMEDIA_SRTP_ESDPREQCRYPTO},
        {"SecureOfferOfUnknownSuitesOnly", false, PJMEDIA_SRTP_MANDATORY,
         "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 F8_128_HMAC_SHA1_80 inline:YWJj\r\n", PJMEDIA_SRTP_ENOTSUPCRYPTO},
        {"OfferWithAnUnreadableKey", false, PJMEDIA_SRTP_OPTIONAL,
         "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\n", PJMEDIA_SRTP_EINKEYLEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjmedia_transport* t = wrap(c.use);
        Exchange x;
        pjmedia_sdp_session* broken = parse(x.pool.get(), c.text);
        // The wrapper's own line uses the profile that goes with its use, so a refusal comes from
        // the broken description and not from this one.
        pjmedia_sdp_session* mine = parse(x.pool.get(), c.use == PJMEDIA_SRTP_MANDATORY ? "m=audio 4000 RTP/SAVP 0\r\n"
                                                                                          : "m=audio 4000 RTP/AVP 0\r\n");
        pj_status_t st;
        if (c.offerer_side) {
            // The wrapper has to make an offer first, because an answer is judged by the tags and
            // suites offered. This step must succeed, so the status compared below can only come
            // from media_start.
            ASSERT_EQ(t->encode_sdp(x.pool.get(), mine, nullptr, 0), PJ_SUCCESS);
            st = t->media_start(x.pool.get(), mine, broken, 0);
        } else {
            // For a broken offer either media_create or encode_sdp may be the step that refuses;
            // the table fixes the status but not which of the two returns it.
            st = t->media_create(x.pool.get(), 0, broken, 0);
            if (st == PJ_SUCCESS) st = t->encode_sdp(x.pool.get(), mine, broken, 0);
        }
        EXPECT_EQ(st, c.status) << pj_strerror(st);
        EXPECT_FALSE(info_of(t).active);
        pjmedia_transport_close(t);
    }
}

// ---- packets -------------------------------------------------------------------------------------------

// What an SRTP packet of the AES_CM_128_HMAC_SHA1 suites is, computed from RFC 3711 with OpenSSL's own
// AES counter mode and HMAC: the wrapper's cipher and authentication are its own code on libsrtp, and a
// fault they share on both ends (a wrong counter block, a key stream cut at a block's end) would still
// round-trip between two wrappers while no other SRTP peer could read the media.
std::string rtp_packet(uint16_t seq);

struct Rfc3711 {
    std::string master;  // 16-byte key, then the 14-byte salt
    // The number of MAC bytes kept on the wire: 10 for the 80-bit tag and 4 for the 32-bit one.
    size_t tag_len;

    // Counter mode XORs the data with a key stream, so the same function encrypts a payload and,
    // when given zeros, returns the key stream itself, which is how derive uses it.
    static std::string aes_ctr(const std::string& key, const unsigned char* iv, const std::string& data)
    {
        std::string out(data.size(), '\0');
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
        // An RTP packet may have no payload. There is then nothing to encrypt, and the result
        // stays the empty string.
        if (!data.empty())
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                              reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        return out;
    }
    // The key derivation (4.3, key derivation rate 0): label 0 the cipher key, 1 the authentication key,
    // 2 the salt.
    std::string derive(unsigned char label, size_t len) const
    {
        // The 14-byte salt fills the front of the block, and the last two bytes stay zero as the
        // block counter that the cipher advances.
        unsigned char iv[16] = {};
        std::memcpy(iv, master.data() + 16, 14);
        // The label stands just in front of a 48-bit index that ends the 14 bytes, which makes it
        // byte 7. With a derivation rate of 0 that index is zero, so nothing else has to be mixed
        // in.
        iv[7] ^= label;
        return aes_ctr(master.substr(0, 16), iv, std::string(len, '\0'));
    }
    // Builds the whole packet a sender would put on the wire. The roll-over count has to come from
    // the caller, since the packet carries only the lower 16 bits of its index.
    std::string protect(const std::string& rtp, uint32_t roc) const
    {
        const std::string ke = derive(0, 16), ka = derive(1, 20), ks = derive(2, 14);
        unsigned char iv[16] = {};
        std::memcpy(iv, ks.data(), 14);
        for (int i = 0; i < 4; ++i) iv[4 + i] ^= static_cast<unsigned char>(rtp[8 + i]);  // SSRC
        // The 48-bit packet index is the roll-over count followed by the sequence number: a count
        // of 1 and sequence 2 give 65538. The casts to uint8_t keep a byte above 127 from being
        // widened as a negative number.
        const uint64_t index = (uint64_t(roc) << 16) | (uint8_t(rtp[2]) << 8) | uint8_t(rtp[3]);
        // The index goes in with its highest byte first, into bytes 8 to 13: the shift runs from
        // 40 for i = 0 down to 0 for i = 5. Bytes 14 and 15 remain the block counter.
        for (int i = 0; i < 6; ++i) iv[8 + i] ^= static_cast<unsigned char>(index >> (40 - 8 * i));
        // The first 12 bytes, the fixed RTP header, stay readable and only the rest is encrypted.
        // This holds for packets without contributing sources or a header extension, which is what
        // these tests build.
        std::string out = rtp.substr(0, 12) + aes_ctr(ke, iv, rtp.substr(12));
        std::string authenticated = out;
        // The roll-over count is part of what is authenticated but is not sent. out is left
        // without it, so a receiver with the wrong count computes a different tag.
        for (int i = 0; i < 4; ++i) authenticated += char(roc >> (24 - 8 * i));
        unsigned char mac[20];
        unsigned mac_len = 0;
        HMAC(EVP_sha1(), ka.data(), int(ka.size()), reinterpret_cast<const unsigned char*>(authenticated.data()),
             authenticated.size(), mac, &mac_len);
        // SHA-1 gives 20 bytes, of which only the first tag_len are appended.
        return out + std::string(reinterpret_cast<const char*>(mac), tag_len);
    }
};

TEST(SrtpPackets, ProtectedAsRfc3711SaysForEveryLengthAndBothTags)
{
    std::string master(30, '\0');
    // Gives the 30 bytes different values, 0x14, 0x25 and so on, cut to one byte each, so a
    // swapped or shifted part of key or salt would change the result.
    for (size_t i = 0; i < master.size(); ++i) master[i] = char(0x11 * (i + 1) + 3);
    for (const auto& [suite, tag_len] : {std::pair{"AES_CM_128_HMAC_SHA1_80", size_t(10)},
                                         std::pair{"AES_CM_128_HMAC_SHA1_32", size_t(4)}}) {
        SCOPED_TRACE(suite);
        // The test keeps this pointer to read what the wrapper sends and to feed packets in from
        // below. It is used only until the wrapper on top of it is closed.
        auto* member = new mediatest::fake_transport;
        pjmedia_srtp_setting s;
        pjmedia_transport* tp = nullptr;
        ASSERT_EQ(pjmedia_transport_srtp_create(member, &s, &tp), PJ_SUCCESS);
        // The same suite and key are set for both directions. One wrapper can therefore be checked
        // as a sender against the reference and as a receiver of what the reference wrote.
        ASSERT_EQ(pjmedia_transport_srtp_start(tp, {suite, master}, {suite, master}), PJ_SUCCESS);
        std::string received;
        // The lambda captures nothing, so it converts to the plain callback pointer that attach
        // takes; the string to fill arrives as user data.
        auto on_rtp = [](void* ud, void* pkt, pj_ssize_t n) {
            static_cast<std::string*>(ud)->assign(static_cast<const char*>(pkt), size_t(n));
        };
        ASSERT_EQ(tp->attach(&received, nullptr, nullptr, 0, on_rtp, nullptr, nullptr), PJ_SUCCESS);
        const Rfc3711 ref{master, tag_len};
        // payloads around the 16-byte block (empty, partial, whole, one over) up to a video packet; the
        // sequence numbers wrap, so the last packets are keyed with a roll-over count of 1
        const size_t payloads[] = {0, 1, 15, 16, 17, 160, 1188};
        // There are 14 packets in all. Six use 65530 to 65535, and the seventh, the largest
        // payload of the first round, is already sequence 0 with a roll-over count of 1.
        uint16_t seq = 65530;
        uint32_t roc = 0;
        for (int round = 0; round < 2; ++round) {
            for (size_t payload : payloads) {
                SCOPED_TRACE(::testing::Message() << "payload " << payload << " seq " << seq);
                // Only the header of the sample packet is taken. The payload is built afresh,
                // because its length and content differ from packet to packet.
                std::string rtp = rtp_packet(seq).substr(0, 12);
                for (size_t i = 0; i < payload; ++i) rtp += char(i * 7 + seq);
                ASSERT_EQ(tp->send_rtp(rtp.data(), rtp.size()), PJ_SUCCESS);
                const std::string wire = ref.protect(rtp, roc);
                ASSERT_FALSE(member->rtp.empty());
                // The complete packet is compared, header, encrypted payload and tag, so a fault
                // in key derivation, counter block or tag length shows up here.
                EXPECT_EQ(std::string(member->rtp.back().begin(), member->rtp.back().end()), wire);
                // our receiving side reads what the reference wrote
                received.clear();
                // The packet fed in is the reference's, not the wrapper's own output, so sender
                // and receiver cannot hide a shared mistake from each other.
                member->receive(mediatest::bytes(wire.begin(), wire.end()));
                EXPECT_EQ(received, rtp);
                // seq is 16 bits wide, so after 65535 the increment gives 0, and that is the
                // moment a sender has to raise its roll-over count.
                if (++seq == 0) ++roc;
            }
        }
        // Two rounds of seven payload lengths make 14 packets, each accepted exactly once, with
        // the counter reaching across the sequence wrap.
        EXPECT_EQ(info_of(tp).rx_unprotected, 2 * std::size(payloads));
        pjmedia_transport_close(tp);
    }
}


// The sockets are bound without naming a port, so the system chooses one, and getsockname is the
// way to learn which.
sockaddr_in bound_address(int sock)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

// A UDP transport on a free loopback port pair (RTCP: the next socket, any port).
pjmedia_transport* udp(const char* name, sockaddr_in* rtp_addr)
{
    sockaddr_in any{};
    // The port stays zero from the initialisation, which asks the system for any free one; tests
    // running side by side then do not compete for a fixed number.
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pjmedia_sock_info si;
    EXPECT_EQ(pjmedia_udp_sock_bind(any, &si.rtp_sock), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_udp_sock_bind(any, &si.rtcp_sock), PJ_SUCCESS);
    si.rtp_addr_name = bound_address(si.rtp_sock);
    si.rtcp_addr_name = bound_address(si.rtcp_sock);
    *rtp_addr = si.rtp_addr_name;
    pjmedia_transport* tp = nullptr;
    // From here on the transport holds the two sockets. The tests close the transport and never
    // the sockets themselves.
    EXPECT_EQ(pjmedia_transport_udp_attach(name, si, &tp), PJ_SUCCESS);
    return tp;
}

// Packets arrive on a thread of the transport while the test polls from its own, so the list is
// touched only under the mutex. at returns a copy, which stays valid when a later packet makes the
// vector grow.
struct Received {
    std::mutex m;
    std::vector<std::string> rtp;
    static void on_rtp(void* ud, void* pkt, pj_ssize_t size)
    {
        auto* r = static_cast<Received*>(ud);
        std::lock_guard l(r->m);
        r->rtp.emplace_back(static_cast<const char*>(pkt), size_t(size));
    }
    size_t count()
    {
        std::lock_guard l(m);
        return rtp.size();
    }
    std::string at(size_t i)
    {
        std::lock_guard l(m);
        return rtp.at(i);
    }
};

// A 12-byte header and 160 bytes of payload, 172 in all. 0x80 is RTP version 2 without options,
// and the payload type stays 0. The payload repeats the alphabet, so it contains "abcdefghij",
// which the test below looks for on the wire.
std::string rtp_packet(uint16_t seq)
{
    std::string p(172, '\0');
    p[0] = char(0x80);
    p[2] = char(seq >> 8), p[3] = char(seq);
    p[8] = 0x0a, p[11] = 0x0b;  // SSRC
    for (size_t i = 12; i < p.size(); ++i) p[i] = char('a' + i % 26);
    return p;
}

// Log lines can come from transport threads as well as from the test, so the captured text has a
// lock of its own.
std::mutex g_log_mutex;
std::string g_log;
void capture_log(int, const char* data, int len)
{
    std::lock_guard l(g_log_mutex);
    g_log.append(data, size_t(len));
}

// A sends to the man in the middle, who passes on, replays and alters what he saw; B takes only the
// fresh, unaltered packets, and says so in its counters.
TEST(SrtpPackets, ManInTheMiddleCanNeitherReplayNorAlter)
{
    // Logging is redirected before the transports exist, so messages written while the keys are
    // made and exchanged are in the captured text too.
    pj_log_set_log_func(&capture_log);
    pj_log_set_level(5);
    sockaddr_in a_addr{}, b_addr{};
    pjmedia_transport* a = nullptr;
    pjmedia_transport* b = nullptr;
    pjmedia_srtp_setting s;
    ASSERT_EQ(pjmedia_transport_srtp_create(udp("a", &a_addr), &s, &a), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_transport_srtp_create(udp("b", &b_addr), &s, &b), PJ_SUCCESS);
    Exchange x;
    ASSERT_EQ(x.run(a, b), PJ_SUCCESS);

    // the man in the middle: a socket of his own that A sends to
    int mitm = -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(pjmedia_udp_sock_bind(any, &mitm), PJ_SUCCESS);
    sockaddr_in mitm_addr = bound_address(mitm);
    Received got;
    // A is told that its peer is the middle socket, so everything it sends can be picked up there.
    // It gets no callbacks, as nothing is sent back to it.
    ASSERT_EQ(a->attach(nullptr, reinterpret_cast<sockaddr*>(&mitm_addr), nullptr, sizeof mitm_addr, nullptr, nullptr,
                        nullptr),
              PJ_SUCCESS);
    // B names A as its peer, yet the packets will come from the middle socket and are still
    // delivered. What B drops below is therefore dropped for its content and not for its sender.
    ASSERT_EQ(b->attach(&got, reinterpret_cast<sockaddr*>(&a_addr), nullptr, sizeof a_addr, &Received::on_rtp, nullptr,
                        nullptr),
              PJ_SUCCESS);
    auto pass = [&](const std::string& wire) {
        ::sendto(mitm, wire.data(), wire.size(), 0, reinterpret_cast<const sockaddr*>(&b_addr), sizeof b_addr);
    };
    // Sends one packet through A and returns the bytes that left it. The sample packet can be
    // built twice in the call because equal sequence numbers give equal bytes.
    auto intercept = [&](uint16_t seq) {
        EXPECT_EQ(a->send_rtp(rtp_packet(seq).data(), rtp_packet(seq).size()), PJ_SUCCESS);
        char buf[2048];
        ssize_t n = ::recv(mitm, buf, sizeof buf, 0);
        EXPECT_GT(n, 0);
        return std::string(buf, size_t(std::max<ssize_t>(n, 0)));
    };

    const std::string first = intercept(1);
    // 172 bytes of RTP become 182. Counter mode adds no padding, so the tag is the only growth.
    EXPECT_EQ(first.size(), rtp_packet(1).size() + 10) << "the 80-bit tag";
    EXPECT_EQ(first.find("abcdefghij"), std::string::npos) << "payload in clear";
    pass(first);
    // Delivery happens on another thread, so the test waits for the count instead of reading it at
    // once.
    ASSERT_TRUE(oltest::waitUntil([&] { return got.count() == 1; }));
    EXPECT_EQ(got.at(0), rtp_packet(1));

    pass(first);  // replayed
    std::string altered = intercept(2);
    // Byte 40 lies behind the 12-byte header, in the encrypted payload. A single changed bit there
    // is enough to make the tag wrong.
    altered[40] ^= 0x20;
    pass(altered);
    std::string forged = rtp_packet(3) + std::string(10, '\0');  // plain RTP with a made-up tag
    pass(forged);
    // A good packet sent after the three bad ones must still get through, which shows that the bad
    // ones did not upset the receiver's state. It also marks the point where the earlier packets
    // have been dealt with.
    pass(intercept(4));
    ASSERT_TRUE(oltest::waitUntil([&] { return got.count() == 2; }));
    EXPECT_EQ(got.at(1), rtp_packet(4));
    // The two failures are the altered packet 2 and the forged packet 3. The repeated first packet
    // has a valid tag and is counted as a replay instead.
    ASSERT_TRUE(oltest::waitUntil([&] { return info_of(b).rx_auth_failed == 2; }));
    pjmedia_srtp_info bi = info_of(b);
    EXPECT_EQ(bi.rx_replayed, 1u);
    // Only packets 1 and 4 were accepted, the same two that reached the callback.
    EXPECT_EQ(bi.rx_unprotected, 2u);
    EXPECT_EQ(got.count(), 2u);

    // stopped protection passes packets unchanged; a stream detached hears nothing more
    ASSERT_EQ(a->media_stop(), PJ_SUCCESS);
    ASSERT_EQ(b->media_stop(), PJ_SUCCESS);
    // With protection stopped on A, the packet leaves as the original 172 bytes, in clear and
    // without a tag.
    EXPECT_EQ(intercept(5), rtp_packet(5));
    // The user data given to attach identifies the stream to remove. Packet 6 is then sent
    // unprotected, which B would no longer refuse for its tag, so only the detach keeps it from
    // the callback.
    b->detach(&got);
    pass(rtp_packet(6));

    ::close(mitm);
    // Both transports are closed before the last count is read, so no delivery can still be under
    // way when packet 6 is shown not to have arrived.
    pjmedia_transport_close(a);
    pjmedia_transport_close(b);
    EXPECT_EQ(got.count(), 2u);

    // the log names keys only by their short hash (read once no transport can log any more)
    pj_log_set_log_func(nullptr);
    // The text is copied under the lock and searched afterwards, so the lock is not held through
    // the checks.
    std::string log;
    {
        std::lock_guard l(g_log_mutex);
        log = g_log;
    }
    // The offered line began without attributes, so each one it has now is a crypto line and must
    // parse.
    for (unsigned i = 0; i < x.offer->media[0]->attr_count; ++i) {
        pjmedia_sdes_crypto c;
        ASSERT_EQ(pjmedia_sdes_parse(x.offer->media[0]->attr[i]->value, &c), PJ_SUCCESS);
        const std::string text = pj_base64_encode(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size());
        EXPECT_EQ(log.find(text), std::string::npos);
        // The first 12 base64 characters stand for 9 bytes of the key, so a shortened key in the
        // log would be found as well.
        EXPECT_EQ(log.find(text.substr(0, 12)), std::string::npos);
        // Only the first line's key is required in the log, as that is the 80-bit suite these two
        // wrappers settled on. The other offered key was not put to use.
        if (i == 0) {
            EXPECT_NE(log.find(pjmedia_srtp_key_tag(c.key)), std::string::npos) << log;
        }
    }
}

} // namespace
