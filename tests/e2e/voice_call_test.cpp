// Voice calls end to end: this process's engine and an olengine child through devserver's SIP edge, each
// with a file device (the same speech in, the far end's voice out). A call carries Opus 16 kHz both ways
// and the speech arrives recognisably (the envelopes of what was sent and what was heard, aligned at the
// measured delay and following it where it moves, correlate); the far end's mute silences it; the hang-up
// ends the channel and a second call works.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjsua-media/voice_path.h"
#include "two_engines.h"
#include "voice_sound.h"

#include <mediaengine/MediaEngineImpl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kVoiceCallSalt = "voice salt";

class VoiceCallE2E : public e2e::TwoEngines {
protected:
    VoiceCallE2E() : TwoEngines(kVoiceCallSalt, "ol-voice") {}

    std::string speech() const { return oltest::sourcePath("tests/engine/voice/data/speech.wav"); }
    // The speech after `ms` of silence, as a file of the test's folder. This side speaks after half a second
    // (the gain control and the jitter buffer settle first), the far end after this side has finished (both
    // at once would be double talk, which echo control rightly damps).
    std::string speechAfter(int ms, const std::string& name)
    {
        auto s = voicetest::read_wav(speech());
        s.insert(s.begin(), size_t(16 * ms), 0);
        voicetest::write_wav(path(name), s);
        return path(name);
    }

    // `rx_drop_pct`: the share of received media packets this side's transports drop.
    void startLocal(unsigned rx_drop_pct = 0)
    {
        // The process's media engine is set up once: with the file device, before the engine starts.
        MediaEngineOptions media;
        media.audio_device = "file:" + speechAfter(500, "early_speech.wav") + "," + path("local_heard.wav");
        mediaengine_set_options(media);
        mediaengine_init();
        startLocalEngine([&](EngineSdkEngineConfiguration& c) {
            std::ofstream(c.jsonConfigPath) << nlohmann::json{{"gslb_retry_ms", 0}, {"password_salt", kVoiceCallSalt},
                                                              {"media_rx_drop_pct", rx_drop_pct}}.dump();
        });
    }
    void startOther()
    {
        TwoEngines::startOther({"--audio-in", speechAfter(4000, "late_speech.wav"), "--audio-out", path("remote_heard.wav")});
    }
    // Ends the call and waits until its channel is gone and the sound this side heard is written out.
    std::vector<int16_t> hangUpAndListen(std::int64_t token, int channel)
    {
        EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
        EXPECT_TRUE(waitLocal(token, "7/1")) << otherOut();
        // the call's media goes after its end is reported: then the media engine knows the channel no more and
        // the devices have stopped (their output files are complete)
        EXPECT_TRUE(oltest::waitUntil([&] {
            me::RtcpStatistics gone;
            return engine()->VOE_GetRTCPStatistics(channel, gone) == -1;
        }));
        EXPECT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("local_heard.wav")).empty(); }));
        return voicetest::read_wav(path("local_heard.wav"));
    }
    MediaEngineImpl* engine() { return dynamic_cast<MediaEngineImpl*>(mediaengine_get()); }
    unsigned receivedPackets()
    {
        me::RtcpStatistics s;
        return engine()->VOE_GetRTCPStatistics(mediaengine_current_channel(), s) == 0 ? s.packetsReceived : 0;
    }
    // Places the n-th call to the far end, has it answered there and waits until the far end's speech (7.1 s with the silence
    // before it) has arrived here.
    std::int64_t talk(int n, const std::function<void()>& once_connected = {})
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = remote;
        c.audioChannelEnabled = true;
        c.callCallback = &rec;
        const std::int64_t token = EngineSdk_StartCall(c).callConfiguration.callLocalToken;
        EXPECT_TRUE(waitLocal(token, "4/0")) << otherOut();
        // the ringing can reach this side before the far end's program has taken the call in: answer once it
        // has reported it (its n-th call)
        EXPECT_TRUE(waitOther("call " + std::to_string(n) + " state 1 ")) << otherOut();
        command("answer");
        EXPECT_TRUE(waitLocal(token, "5/0")) << otherOut();
        EXPECT_TRUE(waitOther("call " + std::to_string(n) + " state 5", 20000)) << otherOut();
        if (once_connected) once_connected();
        EXPECT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 360; }, 20000)) << n << " " << otherOut();
        return token;
    }
};

} // namespace

TEST_F(VoiceCallE2E, SpeechBothWaysMuteAndASecondCall)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    startOther();
    ASSERT_FALSE(HasFailure());
    const auto sent_here = voicetest::read_wav(path("early_speech.wav"));
    const auto sent_there = voicetest::read_wav(path("late_speech.wav"));
    ASSERT_FALSE(sent_here.empty());

    // 1. Opus 16 kHz (payload type 83) both ways; each side hears the other's speech.
    const std::int64_t first = talk(1);
    const int channel = mediaengine_current_channel();
    EXPECT_EQ(engine()->SendCodec(channel).pltype, 83);
    EXPECT_EQ(engine()->ReceivedPayloadType(channel), 83);
    EXPECT_EQ(EngineSdk_EndCall(first, nullptr), 1);
    ASSERT_TRUE(waitLocal(first, "7/1")) << otherOut();
    ASSERT_TRUE(waitOther("state 7 reason 1")) << otherOut();
    // the call's media goes after its end is reported: then the media engine knows the channel no more and
    // the devices have stopped (their output files are complete)
    ASSERT_TRUE(oltest::waitUntil([&] {
        me::RtcpStatistics gone;
        return engine()->VOE_GetRTCPStatistics(channel, gone) == -1;
    }));
    ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("local_heard.wav")).empty(); }));
    const auto heard_here = voicetest::read_wav(path("local_heard.wav"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("remote_heard.wav")).empty(); }));
    const auto heard_there = voicetest::read_wav(path("remote_heard.wav"));
    for (const auto* heard : {&heard_here, &heard_there}) {
        // the delay may move during the call (a stall on a loaded machine grows the playout delay): the
        // measure follows it
        voicetest::alignment a = voicetest::align_following(heard == &heard_here ? sent_there : sent_here, *heard);
        RecordProperty(heard == &heard_here ? "delay_here_ms" : "delay_there_ms", std::to_string(a.delay_blocks * 10));
        EXPECT_GE(a.correlation, 0.85) << (heard == &heard_here ? "here" : "there") << " delay " << a.delay_blocks * 10 << " ms";
    }

    // 2. A second call works; the far end mutes its microphone once connected and is heard no more.
    const std::int64_t second = talk(2, [&] {
        command("mute 1");
        EXPECT_TRUE(waitOther("mute 0")) << otherOut();
    });
    EXPECT_NE(mediaengine_current_channel(), channel);
    EXPECT_EQ(EngineSdk_EndCall(second, nullptr), 1);
    ASSERT_TRUE(waitLocal(second, "7/1")) << otherOut();
    ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("local_heard.wav")).empty(); }));
    const auto muted = voicetest::read_wav(path("local_heard.wav"));
    // from one second on (the mute has long arrived) against the same stretch of the first call
    const double before = voicetest::energy(heard_here, 16000, 16000 * 8);
    const double after = voicetest::energy(muted, 16000, 16000 * 8);
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before / 100) << "mute took only " << 10 * std::log10(before / std::max(after, 1.0)) << " dB";
}

// 5 % of the packets this side receives are lost. The far end's speech still comes through; with RED off
// (the far end's config.xml) each lost packet is concealed. Frames concealed for packets that came late
// after all (a stall of a loaded machine) are the receiver's late frames, not loss.
TEST_F(VoiceCallE2E, SpeechThroughReceiveLossWithAndWithoutRed)
{
    startLocal(5);
    ASSERT_FALSE(HasFailure());
    struct Run {
        bool red;
        unsigned recovered = 0, concealed = 0, late = 0;
        double correlation = 0;
    } runs[] = {{true}, {false}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.red ? "RED on" : "RED off");
        // the far end reads config.xml (beside its engine JSON file) when it starts
        other.reset();
        std::ofstream(path("config.xml")) << "<config><item key=\"fecenabled\" value=\"" << (run.red ? 1 : 0)
                                          << "\"/></config>";
        startOther();
        ASSERT_FALSE(HasFailure());
        const auto sent_there = voicetest::read_wav(path("late_speech.wav"));
        const std::int64_t call = talk(1);  // each run has a new far end
        const int channel = mediaengine_current_channel();
        const voe::channel_counters* counters = engine()->ChannelCounters(channel);
        ASSERT_NE(counters, nullptr);
        run.recovered = counters->recovered_by_red;
        run.concealed = counters->concealed_frames;
        run.late = counters->late_frames;
        const auto heard = hangUpAndListen(call, channel);
        ASSERT_FALSE(HasFailure());
        const voicetest::alignment a = voicetest::align_following(sent_there, heard);
        run.correlation = a.correlation;
        RecordProperty(run.red ? "correlation_red_on" : "correlation_red_off", std::to_string(a.correlation));
        RecordProperty(run.red ? "concealed_red_on" : "concealed_red_off", std::to_string(run.concealed));
        RecordProperty(run.red ? "late_red_on" : "late_red_off", std::to_string(run.late));
    }
    EXPECT_GE(runs[0].correlation, 0.7) << "delay and loss took the speech apart";
    EXPECT_EQ(runs[1].recovered, 0u);
    EXPECT_GT(runs[1].concealed, 0u) << "nothing was lost or nothing concealed";
    // RED survives the codec lock's UPDATE, so its redundant blocks bring lost frames back.
    EXPECT_GT(runs[0].recovered, 0u) << "RED on recovered nothing";
    // What was concealed for loss: a packet that came after its frames were concealed (a stall of a loaded
    // machine) was late, not lost, and its frames count as late.
    EXPECT_LT(runs[0].concealed - runs[0].late, runs[1].concealed - runs[1].late)
        << "without RED more of the loss has to be concealed (concealed " << runs[0].concealed << ", late "
        << runs[0].late << " with RED; " << runs[1].concealed << ", " << runs[1].late << " without)";
    RecordProperty("recovered_red_on", std::to_string(runs[0].recovered));
}
