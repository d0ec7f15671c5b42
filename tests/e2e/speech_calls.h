#pragma once
// Voice calls between the two engines with file devices: each side speaks a recording after some silence
// and records what it hears; the tests place and answer a call, watch the path the media took, and
// compare what was heard with what was said. The relay and ICE call tests build on it.
#include "EngineSdk/EngineSdk.h"
#include "pjsua-media/voice_path.h"
#include "pjsua/pjsua_call.h"
#include "two_engines.h"
#include "voice_sound.h"

#include <mediaengine/MediaEngineImpl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace e2e {

class SpeechCalls : public TwoEngines {
protected:
    SpeechCalls(const std::string& salt, const std::string& dirPrefix) : TwoEngines(salt, dirPrefix) {}

    // The speech after `ms` of silence.
    std::string speechAfter(int ms, const std::string& name)
    {
        auto s = voicetest::read_wav(std::string(OL_VOICE_DATA_DIR) + "/speech.wav");
        s.insert(s.begin(), size_t(16 * ms), 0);
        voicetest::write_wav(path(name), s);
        return path(name);
    }

    // Both engines with their engine JSON: this side speaks after localMs of silence, the far end after
    // otherMs (once this side has finished).
    void startBoth(const nlohmann::json& localConfig, const nlohmann::json& otherConfigJson, int localMs = 1200,
                   int otherMs = 4500)
    {
        MediaEngineOptions media;
        media.audio_device = "file:" + speechAfter(localMs, "early_speech.wav") + "," + path("local_heard.wav");
        mediaengine_set_options(media);
        mediaengine_init();
        std::filesystem::create_directories(path("local"));
        startLocalEngine([&](EngineSdkEngineConfiguration& c) {
            std::ofstream(c.jsonConfigPath) << localConfig.dump();
            c.logToFile = true;
            c.logFilePath = path("local/engine.txt");
        });
        ASSERT_FALSE(HasFailure());
        startOther({"--audio-in", speechAfter(otherMs, "late_speech.wav"), "--audio-out", path("remote_heard.wav")},
                   otherConfigJson);
    }

    MediaEngineImpl* engine() { return dynamic_cast<MediaEngineImpl*>(mediaengine_get()); }
    unsigned receivedPackets()
    {
        me::RtcpStatistics s;
        return engine()->VOE_GetRTCPStatistics(mediaengine_current_channel(), s) == 0 ? s.packetsReceived : 0;
    }
    // The path of this side's call (its first audio line), 0 while there is none.
    int channelType()
    {
        for (pjsua_call_id id = 0; id < 4; ++id)
            if (int t = pjsua_call_media_channel_type(id))
                return t;
        return 0;
    }

    // A voice call from here, answered there; its token once it is confirmed.
    std::int64_t placeAndAnswer()
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = remote;
        c.audioChannelEnabled = true;
        c.callCallback = &rec;
        const std::int64_t token = EngineSdk_StartCall(c).callConfiguration.callLocalToken;
        EXPECT_TRUE(waitLocal(token, "4/0")) << otherOut();
        EXPECT_TRUE(waitOther("call 1 state 1 ")) << otherOut();
        command("answer");
        EXPECT_TRUE(waitLocal(token, "5/0")) << otherOut();
        return token;
    }

    // The far end's speech arrives here and this side's there; the correlation of what was heard with
    // what was sent.
    void expectSpeechBothWays(std::int64_t token)
    {
        EXPECT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 400; }, 30000)) << otherOut();
        const int channel = mediaengine_current_channel();
        EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
        ASSERT_TRUE(waitLocal(token, "7/1")) << otherOut();
        ASSERT_TRUE(oltest::waitUntil([&] {
            me::RtcpStatistics gone;
            return engine()->VOE_GetRTCPStatistics(channel, gone) == -1;
        }));
        ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("local_heard.wav")).empty(); }));
        ASSERT_TRUE(oltest::waitUntil([&] { return !voicetest::read_wav(path("remote_heard.wav")).empty(); }));
        const auto heard_here = voicetest::read_wav(path("local_heard.wav"));
        const auto heard_there = voicetest::read_wav(path("remote_heard.wav"));
        const auto a_here = voicetest::align(voicetest::read_wav(path("late_speech.wav")), heard_here);
        const auto a_there = voicetest::align(voicetest::read_wav(path("early_speech.wav")), heard_there);
        EXPECT_GE(a_here.correlation, 0.85) << "here";
        EXPECT_GE(a_there.correlation, 0.85) << "there";
    }

    // Every text file under the test's folder (engine and event logs of both engines).
    std::string allLogs() const
    {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file() && (e.path().extension() == ".txt" || e.path().extension() == ".log" ||
                                        e.path().extension() == ".out" || e.path().extension() == ".err"))
                all += oltest::readTextFile(e.path().string());
        return all;
    }
};

} // namespace e2e
