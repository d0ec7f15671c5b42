// SRTP of a voice channel: the key checks of SrtpEncryption, what each profile adds to a packet and
// refuses, and two media engines speaking through it in every profile.
#include "voice_loopback.h"

#include <mediaengine/SrtpEncryption.h>
#include <pjlib/base64.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace voicetest;

namespace {

constexpr uint32_t kSsrc = 0x11223344;

std::string key_text(unsigned char seed)
{
    unsigned char key[SrtpEncryption::kKeyLength];
    for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<unsigned char>(seed + i * 7);
    return pj_base64_encode(key, sizeof key);
}

// An RTP packet of ssrc with 20 bytes of payload.
std::vector<unsigned char> rtp(uint16_t seq, uint32_t ssrc = kSsrc)
{
    std::vector<unsigned char> p(32, 0);
    p[0] = 0x80;
    p[1] = 0;
    p[2] = uint8_t(seq >> 8), p[3] = uint8_t(seq);
    p[8] = uint8_t(ssrc >> 24), p[9] = uint8_t(ssrc >> 16), p[10] = uint8_t(ssrc >> 8), p[11] = uint8_t(ssrc);
    for (size_t i = 12; i < p.size(); ++i) p[i] = uint8_t(i * 3);
    return p;
}

std::unique_ptr<SrtpEncryption> make(int profile, const std::string& send, const std::string& receive, int* result)
{
    auto e = std::make_unique<SrtpEncryption>();
    e->ClearSsrc();
    e->SetProfile(profile);
    e->SetSsrc(kSsrc);
    *result = e->SetKeys(send.c_str(), receive.c_str());
    return e;
}

TEST(SrtpEncryptionKeys, SizeAndDecodingChecks)
{
    const std::string good = key_text(1);
    ASSERT_EQ(good.size(), 40u);
    struct Case {
        const char* name;
        int profile;
        std::string send, receive;
        int result;
    } cases[] = {
        {"FortyCharactersAreThirtyBytes", 1, good, good, 0},
        {"EveryProfileTakesAThirtyByteKey", 4, good, good, 0},
        {"PaddedTextHasABoundOf33", 1, good, std::string(42, 'A') + "==", -2},
        // the decoder would skip the line break, but the size check counts it
        {"LineBreakInsideTheKey", 1, good, good.substr(0, 20) + "\n" + good.substr(20), -2},
        {"EmptyKeyOfTheAuthenticationOnlyProfile", 4, "", "", -2},
        {"EmptyReceiveKey", 2, good, "", -2},
        {"BadSendKeyIsMinusThree", 3, good.substr(0, 36), good, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 99;
        auto e = make(c.profile, c.send, c.receive, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(e->enabled(), c.result == 0);
    }
}

TEST(SrtpEncryptionKeys, DisabledObjectPassesPacketsUnchanged)
{
    int result = 0;
    auto e = make(1, "", "", &result);
    ASSERT_NE(result, 0);
    auto p = rtp(1);
    std::vector<unsigned char> out(p.size() + 64);
    int n = 0;
    e->encrypt(0, p.data(), out.data(), int(p.size()), &n);
    ASSERT_EQ(n, int(p.size()));
    EXPECT_EQ(std::memcmp(out.data(), p.data(), p.size()), 0);
}

// Each profile's overhead, and what the receiving side refuses: a replayed packet always, an altered one
// when the profile authenticates, a packet under another key likewise.
TEST(SrtpEncryptionProfiles, OverheadReplayAndAlteration)
{
    struct Case {
        int profile;
        int rtp_tag;
        bool authenticates;
    } cases[] = {{1, 10, true}, {2, 4, true}, {3, 0, false}, {4, 10, true}, {7, 10, true}};
    const std::string ka = key_text(1), kb = key_text(2);
    for (const Case& c : cases) {
        SCOPED_TRACE("profile " + std::to_string(c.profile));
        int ra = 0, rb = 0, rc = 0;
        auto sender = make(c.profile, ka, kb, &ra);
        auto receiver = make(c.profile, kb, ka, &rb);
        auto stranger = make(c.profile, kb, kb, &rc);  // receives with the wrong key
        ASSERT_EQ(ra | rb | rc, 0);

        auto plain = rtp(100);
        std::vector<unsigned char> wire(plain.size() + 64), back(plain.size() + 64);
        int wire_len = 0, back_len = 0;
        sender->encrypt(0, plain.data(), wire.data(), int(plain.size()), &wire_len);
        ASSERT_EQ(wire_len, int(plain.size()) + c.rtp_tag);
        if (c.profile != 4) EXPECT_NE(std::memcmp(wire.data() + 12, plain.data() + 12, 20), 0) << "payload in clear";
        else EXPECT_EQ(std::memcmp(wire.data() + 12, plain.data() + 12, 20), 0) << "profile 4 only authenticates";

        std::vector<unsigned char> altered(wire.begin(), wire.begin() + wire_len);
        altered[20] ^= 0x01;
        int altered_len = 0;
        stranger->decrypt(0, wire.data(), back.data(), wire_len, &back_len);
        if (c.authenticates) {
            EXPECT_EQ(back_len, 0) << "a packet under another key was taken";
        }
        if (c.authenticates) {  // (without authentication it would be taken, and its sequence number used up)
            receiver->decrypt(0, altered.data(), back.data(), wire_len, &altered_len);
            EXPECT_EQ(altered_len, 0) << "an altered packet was taken";
        }

        receiver->decrypt(0, wire.data(), back.data(), wire_len, &back_len);
        ASSERT_EQ(back_len, int(plain.size()));
        EXPECT_EQ(std::memcmp(back.data(), plain.data(), plain.size()), 0);
        receiver->decrypt(0, wire.data(), back.data(), wire_len, &back_len);
        EXPECT_EQ(back_len, 0) << "a replayed packet was taken";
    }
}

// Two media engines carry a tone through SRTP in every profile; with the keys the wrong way round nothing
// is decoded and every packet is counted as refused.
TEST(SrtpBetweenMediaEngines, ToneInEveryProfileAndNothingUnderAWrongKey)
{
    const std::string ka = key_text(11), kb = key_text(12);
    struct Case {
        int profile;
        bool keys_match;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("profile " + std::to_string(c.profile) + (c.keys_match ? "" : " wrong key"));
        temp_dir dir;
        write_wav(dir.file("tone.wav"), tone(1000, 3000));
        loopback lb;
        ASSERT_TRUE(lb.start(file_options(dir.file("tone.wav"), ""), file_options("", dir.file("heard.wav")), 0,
                             [&](side& a, side& b) {
                                 EXPECT_EQ(a.engine->VOE_EnableSrtp(a.channel, c.profile, ka.c_str(), kb.c_str()), 0);
                                 const std::string& b_receives = c.keys_match ? ka : kb;
                                 EXPECT_EQ(b.engine->VOE_EnableSrtp(b.channel, c.profile, kb.c_str(), b_receives.c_str()), 0);
                             }));
        const voe::channel_counters* counters = lb.b.engine->ChannelCounters(lb.b.channel);
        ASSERT_NE(counters, nullptr);
        if (!c.keys_match) {
            ASSERT_TRUE(oltest::waitUntil([&] { return counters->decrypt_failed >= 50; }, 30000));
            EXPECT_EQ(lb.b.stats().packetsReceived, 0u);
            continue;
        }
        ASSERT_TRUE(loopback::wait_received(lb.b, 1500, 20));
        lb.b.engine->VOE_Disconnect(lb.b.channel);  // closes the output file
        EXPECT_EQ(counters->decrypt_failed.load(), 0u);
        EXPECT_EQ(counters->bad_packets.load(), 0u);
        auto heard = read_wav(dir.file("heard.wav"));
        size_t start = 0;
        while (start < heard.size() && std::abs(heard[start]) < 500) ++start;
        ASSERT_LT(start + 8000, heard.size()) << "no tone arrived";
        // a packet decrypted wrongly plays as noise (a share near 0); the codec alone keeps it above 0.97
        EXPECT_GE(steady_tone_share(heard, 1000, start + 3200, heard.size() - 800), 0.9);
    }
}

} // namespace
