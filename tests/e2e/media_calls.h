#pragma once
// Calls between the two engines with file devices and the synthetic video pattern: each side speaks a
// recording after some silence and records what it hears; in a video call each side also sends the
// pattern (its picture number as a block code) at 352x288 and 20 pictures a second, and decoded pictures
// are paired with their sources by the code (luma PSNR). The tests place and answer a call, watch the
// path the media took, and compare what arrived with what was sent. The video, relay, SRTP and ICE call
// tests build on it.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"
#include "pjsua-media/video_path.h"
#include "pjsua-media/voice_path.h"
#include "pjsua/pjsua_call.h"
#include "two_engines.h"
#include "voice_sound.h"

#include <mediaengine/MediaEngineImpl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

namespace e2e {

constexpr unsigned kW = 352, kH = 288;

// What one side decoded (the synthetic pattern at kW x kH), paired with the sources by picture number.
struct Quality {
    unsigned pictures = 0;  // decoded pictures handed over
    unsigned unreadable = 0;
    std::map<int, double> psnr;  // by picture number (the first decode of each)
    double mean() const
    {
        double s = 0;
        for (const auto& [n, p] : psnr)
            s += p;
        return psnr.empty() ? 0 : s / double(psnr.size());
    }
    void add(const std::uint8_t* pic, unsigned w, unsigned h)
    {
        ++pictures;
        const int n = w == kW && h == kH ? pjmedia_vid_pattern_read(pic, w, h) : -1;
        if (n < 0) {
            ++unreadable;
            return;
        }
        std::vector<std::uint8_t> src(std::size_t{kW} * kH * 3 / 2);
        pjmedia_vid_pattern_fill(unsigned(n), kW, kH, src.data());
        psnr.emplace(n, pjmedia_vid_luma_psnr(src.data(), pic, kW, kH));
    }
};

// This side's main-video callback (the render thread).
struct Collector : EngineSdkMediaMainVideoCallback {
    std::mutex m;
    Quality q;
    std::atomic<unsigned> received{0};
    void onMainVideoChannelDataReceived(const EngineSdkCallInformation&, int pixelFormat, int width, int height,
                                        std::int8_t, const std::uint8_t* data, int length) override
    {
        ++received;
        if (pixelFormat != 6 || length != width * height * 3 / 2)
            return;
        std::lock_guard l(m);
        q.add(data, unsigned(width), unsigned(height));
    }
    void onMainVideoChannelDataReceived2(const EngineSdkCallInformation&, int, int, int, std::int8_t,
                                         const std::uint8_t*, int) override
    {
    }
    void onMainVideoTxChannelStateChange(const EngineSdkCallInformation&) override {}
    void onMainVideoChannelStateChange(const EngineSdkCallInformation&) override {}
    void onRemoteVideoRequest(const EngineSdkCallInformation&, int) override {}
    void onMainVideoEvent(const EngineSdkCallInformation&, int, int) override {}
    void onMainVideoEvent2(const EngineSdkCallInformation&, int, int) override {}
};

// The far end's "video ..." line as numbers by name.
inline std::map<std::string, unsigned> farCounters(const std::string& out)
{
    std::map<std::string, unsigned> c;
    const auto at = out.rfind("video sent ");
    if (at == std::string::npos)
        return c;
    std::istringstream in(out.substr(at + 6, out.find('\n', at) - at - 6));
    std::string name;
    unsigned v = 0;
    while (in >> name >> v)
        c[name] = v;
    return c;
}

class MediaCalls : public TwoEngines {
protected:
    MediaCalls(const std::string& salt, const std::string& dirPrefix) : TwoEngines(salt, dirPrefix) {}
    void TearDown() override
    {
        stopSource();
        TwoEngines::TearDown();
    }

    // The speech after `ms` of silence.
    std::string speechAfter(int ms, const std::string& name)
    {
        auto s = voicetest::read_wav(oltest::sourcePath("tests/engine/voice/data/speech.wav"));
        s.insert(s.begin(), size_t(16 * ms), 0);
        voicetest::write_wav(path(name), s);
        return path(name);
    }

    // Both engines with their engine JSON: this side speaks after localMs of silence, the far end after
    // otherMs (once this side has finished); with video the far end sends the pattern and writes what it
    // decodes into remote.y4m.
    void startBoth(const nlohmann::json& localConfig, const nlohmann::json& otherConfigJson, int localMs = 1200,
                   int otherMs = 4500, bool video = false)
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
        std::vector<std::string> args{"--audio-in", speechAfter(otherMs, "late_speech.wav"), "--audio-out",
                                      path("remote_heard.wav")};
        if (video) {
            std::filesystem::remove(path("remote.y4m"));
            args.insert(args.end(), {"--video", "--video-source", "pattern", "--video-sink", path("remote.y4m")});
        }
        startOther(args, otherConfigJson);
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

    // A voice call from here to the far end (with a data channel when asked); its token.
    std::int64_t startVoiceCall(bool data = false)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = remote;
        c.audioChannelEnabled = true;
        c.dataChannelEnabled = data;
        c.callCallback = &rec;
        return EngineSdk_StartCall(c).callConfiguration.callLocalToken;
    }
    // A voice call from here, answered there; its token once it is confirmed.
    std::int64_t placeAndAnswer(bool data = false)
    {
        const std::int64_t token = startVoiceCall(data);
        EXPECT_TRUE(waitLocal(token, "4/0")) << otherOut();
        EXPECT_TRUE(waitOther("call 1 state 1 ")) << otherOut();
        command("answer");
        EXPECT_TRUE(waitLocal(token, "5/0")) << otherOut();
        return token;
    }

    // The far end's speech arrives here and this side's there; the correlation of what was heard with
    // what was sent, following the playout delay when a loaded machine's receiver stalls and its delay moves,
    // or when the jitter buffer grows it frame by frame while it learns the path in the first seconds.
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
        const auto a_here = voicetest::align_following(voicetest::read_wav(path("late_speech.wav")), heard_here);
        const auto a_there = voicetest::align_following(voicetest::read_wav(path("early_speech.wav")), heard_there);
        RecordProperty("correlation_here", std::to_string(a_here.correlation));
        RecordProperty("correlation_there", std::to_string(a_there.correlation));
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

    // Places a video call (the far end's n-th), has it answered and starts this side's source.
    std::int64_t placeVideoCall(int n)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = remote;
        c.audioChannelEnabled = true;
        c.mainVideoChannelEnabled = true;
        c.callCallback = &rec;
        c.mainVideoCallback = &collector;
        callInfo = EngineSdk_StartCall(c);
        const std::int64_t token = callInfo.callConfiguration.callLocalToken;
        EXPECT_TRUE(waitLocal(token, "4/0")) << otherOut();
        EXPECT_TRUE(waitOther("call " + std::to_string(n) + " state 1 ")) << otherOut();
        command("answer");
        EXPECT_TRUE(waitLocal(token, "5/0")) << otherOut();
        startSource();
        return token;
    }
    void startSource()
    {
        sourceRun = true;
        source = std::thread([this] {
            std::vector<std::uint8_t> pic(std::size_t{kW} * kH * 3 / 2);
            auto next = std::chrono::steady_clock::now();
            while (sourceRun) {
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
                pjmedia_vid_pattern_fill(sent, kW, kH, pic.data());
                if (EngineSdk_MainVideoDataSend(callInfo, 6, int(kW), int(kH), 0, pic.data(), int(pic.size())) == 1)
                    ++pushed;
                ++sent;
            }
        });
    }
    void stopSource()
    {
        sourceRun = false;
        if (source.joinable())
            source.join();
    }
    // Ends the video call and returns the far end's counters.
    std::map<std::string, unsigned> hangUp(std::int64_t token)
    {
        stopSource();
        EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
        EXPECT_TRUE(waitLocal(token, "7/1")) << otherOut();
        EXPECT_TRUE(waitOther("video sent")) << otherOut();
        return farCounters(oltest::readTextFile(path("remote.out")));
    }
    // Ends the video call from the far end once this side's source has stopped, and returns this side's
    // counters and the far end's, both read at the end of the call: the far end's when it hangs up, this
    // side's once its BYE is here (what the far end sent before it has arrived by then). Counters read at two
    // different moments would count the pictures sent in between as lost.
    std::pair<pjsua_video_stats, std::map<std::string, unsigned>> hangUpThere(std::int64_t token)
    {
        stopSource();
        command("hangup");
        EXPECT_TRUE(waitLocal(token, "7/1")) << otherOut();
        EXPECT_TRUE(waitOther("video sent")) << otherOut();
        return {pjsua_video_get_stats(), farCounters(oltest::readTextFile(path("remote.out")))};
    }
    // What the far end decoded, from its file.
    Quality farQuality()
    {
        Quality q;
        pjmedia_y4m_reader r;
        if (!r.open(path("remote.y4m")))
            return q;
        std::vector<std::uint8_t> pic;
        while (r.next(pic))
            q.add(pic.data(), r.width(), r.height());
        return q;
    }
    // How many whole pictures the far end's file holds, from its size: the file has one header line, then
    // per picture a "FRAME" line and the kW x kH picture. Waits look at it every millisecond; reading the
    // whole file each time (tens of megabytes late in a call) would take a core of a two-core machine
    // from the call it measures.
    unsigned farPictures()
    {
        std::ifstream in(path("remote.y4m"), std::ios::binary);
        std::string header;
        if (!std::getline(in, header))
            return 0;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path("remote.y4m"), ec);
        const std::uintmax_t start = header.size() + 1;
        if (ec || size < start)
            return 0;
        return unsigned((size - start) / (std::string_view("FRAME\n").size() + std::uintmax_t{kW} * kH * 3 / 2));
    }
    // The direction of this side's main-video line (its call's first video line): PJMEDIA_DIR_NONE once a
    // stop of this side's video has taken effect; -1 while no call has a video line.
    int mainVideoDir()
    {
        for (pjsua_call_id id = 0; id < 4; ++id) {
            pjsua_call_info ci;
            if (pjsua_call_get_info(id, &ci) != PJ_SUCCESS)
                continue;
            for (unsigned i = 0; i < ci.media_cnt && i < PJSUA_MAX_CALL_MEDIA; ++i)
                if (ci.media[i].type == PJMEDIA_TYPE_VIDEO)
                    return int(ci.media[i].dir);
        }
        return -1;
    }
    // A video call carrying voice and video both ways (the bounds of the video and voice call tests):
    // pictures here and there at a mean luma PSNR of 30 dB at least, then the speech compared once the
    // call is over.
    void expectVideoAndSpeechBothWays(std::int64_t token)
    {
        ASSERT_TRUE(oltest::waitUntil([&] { return collector.received >= 120; }, 30000)) << otherOut();
        ASSERT_TRUE(oltest::waitUntil([&] { return farPictures() >= 120; }, 30000)) << farPictures() << otherOut();
        {
            std::lock_guard l(collector.m);
            EXPECT_GE(collector.q.mean(), 30.0) << "here";
            EXPECT_EQ(collector.q.unreadable, 0u);
        }
        stopSource();
        expectSpeechBothWays(token);
        EXPECT_TRUE(waitOther("video sent")) << otherOut();
        const Quality there = farQuality();
        EXPECT_GE(there.mean(), 30.0) << "there";
        EXPECT_EQ(there.unreadable, 0u);
    }

    Collector collector;
    EngineSdkCallInformation callInfo;
    std::thread source;
    std::atomic<bool> sourceRun{false};
    std::atomic<unsigned> sent{0}, pushed{0};
};

} // namespace e2e
