// A call whose media flows outlives the media-inactivity limit. Both engines use the null audio device, as a
// desktop without a microphone does (its clocked silence still goes out); this side sends the video pattern
// too. This side's SIP clock (its endpoint's timer heap, which runs the session's media-alive timer) is moved
// ahead 25 s at a time while the media flows, so five minutes of the call's time pass in a few seconds; the
// far end runs on the real clock for the length of the test. The call stays up, audio packets keep arriving
// both ways, and it ends only when this side hangs up.
#include "media_calls.h"
#include "pjlib/os.h"
#include "pjlib/timer.h"
#include "pjsip/sip_endpoint.h"
#include "pjsua/pjsua.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kCallLifeSalt = "call life salt";

class CallLifeE2E : public e2e::MediaCalls {
protected:
    CallLifeE2E() : MediaCalls(kCallLifeSalt, "ol-call-life") {}

    me::RtcpStatistics voiceStats()
    {
        me::RtcpStatistics s;
        engine()->VOE_GetRTCPStatistics(mediaengine_current_channel(), s);
        return s;
    }
    bool ended(std::int64_t token)
    {
        for (const std::string& s : rec.statesOf(token))
            if (s.rfind(std::to_string(ES_CALL_STATE_ENDED) + "/", 0) == 0)
                return true;
        return false;
    }

    std::atomic<long long> aheadMs{0};
};

} // namespace

TEST_F(CallLifeE2E, VideoCallWithoutMicrophonesOutlivesTheMediaInactivityLimit)
{
    MediaEngineOptions media;
    media.audio_device = "null";
    mediaengine_set_options(media);
    mediaengine_init();
    startLocalEngine([&](EngineSdkEngineConfiguration& c) {
        std::ofstream(c.jsonConfigPath) << nlohmann::json{{"gslb_retry_ms", 0}, {"password_salt", kCallLifeSalt}}.dump();
    });
    ASSERT_FALSE(HasFailure());
    pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), [this] {
        pj_time_val t;
        pj_gettickcount(&t);
        return pj_time_val_from_msec(pj_int64_t(t.sec) * 1000 + t.msec + aheadMs.load());
    });
    otherConfig = {{"audio_device", "null"}};
    startOther({"--video", "--video-source", "pattern", "--video-sink", path("remote.y4m")});
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeVideoCall(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(oltest::waitUntil([&] { return collector.received >= 20; }, 30000)) << otherOut();

    // Twelve steps of 25 s: five minutes past the connection, ten times the 30 s limit.
    for (int step = 0; step < 12; ++step) {
        const me::RtcpStatistics before = voiceStats();
        aheadMs += 25000;
        ASSERT_TRUE(oltest::waitUntil([&] {
            const me::RtcpStatistics now = voiceStats();
            return ended(token) ||
                   (now.packetsReceived >= before.packetsReceived + 25 && now.packetsSent >= before.packetsSent + 25);
        }, 20000)) << "step " << step << ": the audio stopped\n" << otherOut();
        ASSERT_FALSE(ended(token)) << "the call ended " << (step + 1) * 25 << " s after it connected\n"
                                   << allLogs();
    }
    EXPECT_EQ(oltest::readTextFile(path("remote.out")).find("Media inactive"), std::string::npos) << otherOut();
    hangUp(token);
    EXPECT_EQ(rec.statesOf(token).back(), std::to_string(ES_CALL_STATE_ENDED) + "/" + std::to_string(ES_CALL_END_NORMAL));
}
