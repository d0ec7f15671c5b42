// Encrypted calls end to end: this process's engine and an olengine child through devserver's SIP edge,
// each with a file device and its engine JSON's "use_srtp". Optional and mandatory SRTP carry the speech
// both ways as well as plain calls do (the correlation bound of the voice call tests), and every packet
// is protected; a packet forged onto the media port is dropped while the call goes on; a mandatory side
// and a disabled side never get a call together (488, whoever calls).
#include "media_calls.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kSrtpCallSalt = "srtp salt";

class SrtpCallE2E : public e2e::MediaCalls {
protected:
    SrtpCallE2E() : MediaCalls(kSrtpCallSalt, "ol-srtp") {}

    void start(int local_srtp, int other_srtp, bool video = false)
    {
        startBoth({{"gslb_retry_ms", 0}, {"password_salt", kSrtpCallSalt}, {"use_srtp", local_srtp}},
                  {{"gslb_retry_ms", 0}, {"password_salt", kSrtpCallSalt}, {"use_srtp", other_srtp}}, video ? 1200 : 500,
                  video ? 4500 : 4000, video); // a video call takes longer to set up
    }
    // The user agent's id of this side's one call (-1 when none has media).
    pjsua_call_id localCall()
    {
        for (pjsua_call_id id = 0; id < 4; ++id) {
            pjmedia_transport_info info;
            if (pjsua_call_get_med_transport_info(id, 0, &info) == PJ_SUCCESS)
                return id;
        }
        return -1;
    }
    pjmedia_srtp_info srtpInfo(pjsua_call_id id)
    {
        pjmedia_srtp_info info;
        EXPECT_EQ(pjsua_call_get_srtp_info(id, 0, &info), PJ_SUCCESS);
        return info;
    }
    std::int64_t call() { return startVoiceCall(); }
    bool localLogHas(const std::string& text)
    {
        return oltest::waitUntil([&] { return localLog().find(text) != std::string::npos; });
    }

    // A call from here, answered there, carrying the far end's speech here; it checks the keys were agreed
    // as `use` says, forges a packet onto the media port on the way, and hangs up; then both directions of
    // the speech are compared with what was sent.
    void speechBothWaysEncrypted(pjmedia_srtp_use use)
    {
        const std::int64_t token = call();
        ASSERT_TRUE(waitLocal(token, "4/0")) << otherOut();
        ASSERT_TRUE(waitOther("call 1 state 1 ")) << otherOut();
        command("answer");
        ASSERT_TRUE(waitLocal(token, "5/0")) << otherOut();
        const pjsua_call_id id = localCall();
        ASSERT_GE(id, 0);
        pjmedia_srtp_info info = srtpInfo(id);
        EXPECT_TRUE(info.active);
        EXPECT_EQ(info.use, use);
        EXPECT_EQ(info.tx_suite, "AES_CM_128_HMAC_SHA1_80");
        EXPECT_EQ(info.peer_use, use) << "the answer's profile";

        // a packet forged onto this side's RTP port (a valid RTP header, a made-up tag) is dropped
        ASSERT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 50; }, 20000)) << otherOut();
        pjmedia_transport_info tp;
        ASSERT_EQ(pjsua_call_get_med_transport_info(id, 0, &tp), PJ_SUCCESS);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = tp.sock_info.rtp_addr_name.sin_port;
        unsigned char forged[92] = {0x80, 83, 0x12, 0x34};
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sendto(s, forged, sizeof forged, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::close(s);
        EXPECT_TRUE(oltest::waitUntil([&] { return srtpInfo(id).rx_auth_failed == 1; })) << "the forged packet";

        EXPECT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 360; }, 20000)) << otherOut();
        info = srtpInfo(id);
        EXPECT_GE(info.rx_unprotected, 360u);
        EXPECT_GE(info.tx_protected, 360u);
        EXPECT_EQ(info.rx_replayed + info.rx_other_failed, 0u);
        EXPECT_EQ(info.rx_auth_failed, 1u);
        EXPECT_EQ(engine()->ChannelCounters(mediaengine_current_channel())->bad_packets.load(), 0u)
            << "the forged packet reached the voice channel";

        const int channel = mediaengine_current_channel();
        EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
        ASSERT_TRUE(waitLocal(token, "7/1")) << otherOut();
        ASSERT_TRUE(waitOther("state 7 reason 1")) << otherOut();
        ASSERT_TRUE(oltest::waitUntil([&] {
            me::RtcpStatistics gone;
            return engine()->VOE_GetRTCPStatistics(channel, gone) == -1;
        }));
        for (const char* side : {"here", "there"}) {
            const bool here = std::string(side) == "here";
            const std::string heard_file = path(here ? "local_heard.wav" : "remote_heard.wav");
            ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(heard_file).empty(); })) << side;
            const auto sent = voicetest::read_wav(path(here ? "late_speech.wav" : "early_speech.wav"));
            const voicetest::alignment a = voicetest::align_following(sent, voicetest::read_wav(heard_file));
            RecordProperty(std::string("correlation_") + side, std::to_string(a.correlation));
            EXPECT_GE(a.correlation, 0.85) << side << " delay " << a.delay_blocks * 10 << " ms";
        }
        // the keys are in neither side's log (the far end's key is in the answer this side read)
        const std::string logs = localLog() + oltest::readTextFile(path("remote/engine.txt"));
        EXPECT_NE(logs.find("SRTP started"), std::string::npos);
        EXPECT_EQ(logs.find("inline:"), std::string::npos);
    }
};

TEST_F(SrtpCallE2E, OptionalCallCarriesSpeechEncryptedBothWays)
{
    start(1, 1);
    ASSERT_FALSE(HasFailure());
    speechBothWaysEncrypted(PJMEDIA_SRTP_OPTIONAL);
}

// This side insists, the far end would allow either: the offer is RTP/SAVP and so is the answer.
TEST_F(SrtpCallE2E, MandatoryCallCarriesSpeechEncryptedBothWays)
{
    start(2, 1);
    ASSERT_FALSE(HasFailure());
    speechBothWaysEncrypted(PJMEDIA_SRTP_MANDATORY);
}

// A video call with both sides insisting: the video line is keyed as well, and pictures and speech cross
// within the bounds of plain calls.
TEST_F(SrtpCallE2E, MandatoryVideoCallCarriesPicturesAndSpeechEncrypted)
{
    start(2, 2, true);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeVideoCall(1);
    ASSERT_FALSE(HasFailure());
    const pjsua_call_id id = localCall();
    ASSERT_GE(id, 0);
    for (unsigned line : {0u, 1u}) {
        pjmedia_srtp_info info;
        ASSERT_EQ(pjsua_call_get_srtp_info(id, line, &info), PJ_SUCCESS) << "line " << line;
        EXPECT_TRUE(info.active) << "line " << line;
        EXPECT_EQ(info.use, PJMEDIA_SRTP_MANDATORY) << "line " << line;
    }
    expectVideoAndSpeechBothWays(token);
}

// Mandatory SRTP through the relay with the direct path blocked: the relay sends some data messages twice
// (as a middle box may). Each second copy is dropped as a replay and counted, nothing reaches the voice
// channel twice, and the speech goes on.
TEST_F(SrtpCallE2E, ReplayedPacketsAreDroppedAndTheCallGoesOn)
{
    const int relayPort = server.get("/test/relay").value("port", 0);
    ASSERT_GT(relayPort, 0);
    server.setSip({{"nat_strategy", 1}});
    const nlohmann::json config{{"gslb_retry_ms", 0}, {"password_salt", kSrtpCallSalt}, {"use_srtp", 2},
                                {"relay_port", relayPort}, {"relay_proto", 0},
                                {"test_media_allow", "127.0.0.1:" + std::to_string(relayPort)}};
    startBoth(config, config, 500, 4000);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 3; }, 20000)) << channelType() << otherOut();
    const pjsua_call_id id = localCall();
    ASSERT_GE(id, 0);
    ASSERT_TRUE(srtpInfo(id).active);
    ASSERT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 50; }, 20000)) << otherOut();

    server.post("/test/relay", {{"replay_data", 40}});
    ASSERT_TRUE(oltest::waitUntil([&] { return server.get("/test/relay").value("replayed", 0u) >= 40; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return srtpInfo(id).rx_replayed >= 1; })) << "no replay reached this side";
    const pjmedia_srtp_info info = srtpInfo(id);
    EXPECT_LE(info.rx_replayed, 40u);
    EXPECT_EQ(info.rx_auth_failed + info.rx_other_failed, 0u);
    const unsigned before = receivedPackets();
    EXPECT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= before + 100; }, 10000)) << "the speech stopped";
    EXPECT_EQ(engine()->ChannelCounters(mediaengine_current_channel())->bad_packets.load(), 0u);
    expectSpeechBothWays(token);
}

// A mandatory side and a disabled one: the callee finds no line it can take and answers 488, whichever of
// the two calls; nothing connects.
TEST_F(SrtpCallE2E, MandatoryAgainstDisabledFailsWith488)
{
    start(2, 0);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = call();
    ASSERT_TRUE(waitLocal(token, "7/" + std::to_string(ES_CALL_END_OTHER))) << otherOut();
    EXPECT_TRUE(localLogHas("ended: 488")) << localLog();
    auto states = rec.statesOf(token);
    EXPECT_EQ(std::count(states.begin(), states.end(), "5/0"), 0);

    command("call " + local);
    ASSERT_TRUE(waitOther("state 7 reason " + std::to_string(ES_CALL_END_OTHER))) << otherOut();
    EXPECT_TRUE(oltest::waitUntil([&] {
        return oltest::readTextFile(path("remote/engine.txt")).find("ended: 488") != std::string::npos;
    })) << otherOut();
    EXPECT_EQ(oltest::readTextFile(path("remote.out")).find("state 5"), std::string::npos);
}

} // namespace
