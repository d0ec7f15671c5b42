// The voice path's figures and records: the score and network level, the bit-rate meters, the channel
// callbacks' forwarding, the send-codec choice from a negotiated line, a start without a channel, the
// microphone's mute across a stream's restart, and the user agent's audio device list beside the media
// engine's device slots.
#include <mediaengine/MediaEngine.h>
#include <mediaengine/MediaEngineImpl.h>
#include <pjsua-media/voice_path.h>
#include <pjsua/pjsua.h>
#include <pjsip-ua/sip_inv.h>
#include <pjsua/pjsua_export.h>

#include "child_process.h"
#include "pjsua_call_rec.h"
#include "voice_loopback.h"

#include <pjlib/errno.h>
#include <pjmedia-sdp/sdp.h>
#include <pjmedia/engine_clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <tuple>

namespace {

TEST(VoiceScore, ScoreAndLevelFromRtcpFigures)
{
    struct Case {
        int rtt, fraction_lost, loss_part, rtt_part;
        unsigned level;
    } cases[] = {
        {0, 0, 70, 30, 0},       // a perfect line
        {6000, 255, 0, 0, 3},    // rtt at the limit, nearly everything lost
        {1200, 26, 62, 24, 1},   // 86
        {7000, 0, 70, 0, 2},     // beyond 6 s the round trip adds nothing: 70
        {600, 40, 59, 27, 1},    // 86
        {3000, 60, 53, 15, 3},   // 68
        {0, 300, 0, 30, 3},      // a fraction above 256 is no loss part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rtt " + std::to_string(c.rtt) + " lost " + std::to_string(c.fraction_lost));
        int lp = -1, rp = -1;
        int score = voice_score(c.rtt, c.fraction_lost, &lp, &rp);
        EXPECT_EQ(lp, c.loss_part);
        EXPECT_EQ(rp, c.rtt_part);
        EXPECT_EQ(score, c.loss_part + c.rtt_part);
        EXPECT_EQ(voice_network_level(score), c.level);
    }
    EXPECT_EQ(voice_network_level(90), 0u);
    EXPECT_EQ(voice_network_level(89), 1u);
    EXPECT_EQ(voice_network_level(80), 1u);
    EXPECT_EQ(voice_network_level(79), 2u);
    EXPECT_EQ(voice_network_level(70), 2u);
    EXPECT_EQ(voice_network_level(69), 3u);
}

// The figures are read after every received packet, so between two reports they come back unchanged:
// those must neither count as an update (the running average would drift towards the last loss) nor post
// anything. Each row is one reading in a call; its expectations are what that reading changed.
TEST(VoiceRtcpFigures, IdenticalFiguresGiveNothing)
{
    struct Row {
        const char* what;
        int fraction_lost, cumulative_lost, rtt, jitter;
        bool counted, bi_info;
        int updates, avg_loss, max_rtt;
    } rows[] = {
        {"the first reading counts, even all zero", 0, 0, 0, 0, true, false, 1, 0, 0},
        {"the same again", 0, 0, 0, 0, false, false, 1, 0, 0},
        {"loss and a round trip", 40, 3, 120, 8, true, true, 2, 20, 120},
        {"the same again", 40, 3, 120, 8, false, false, 2, 20, 120},
        {"and again", 40, 3, 120, 8, false, false, 2, 20, 120},
        {"only the jitter moves: counted, and the average with it", 40, 3, 120, 9, true, true, 3, 26, 120},
        {"only the cumulative loss moves", 40, 4, 120, 9, true, true, 4, 29, 120},
        {"a lower round trip keeps the highest", 40, 4, 80, 9, true, true, 5, 31, 120},
        {"the same again", 40, 4, 80, 9, false, false, 5, 31, 120},
        {"back to an earlier reading is a change", 40, 3, 120, 8, true, true, 6, 32, 120},
    };
    voice_rtcp_figures f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        me::RtcpStatistics s;
        s.fractionLost = pj_uint16_t(r.fraction_lost);
        s.cumulativeLost = pj_uint32_t(r.cumulative_lost);
        s.rttMs = r.rtt;
        s.jitterSamples = pj_uint32_t(r.jitter);
        const auto record = [](const voice_rtcp_figures& v) {
            return std::make_tuple(v.fraction_lost, v.cumulative_lost, v.rtt, v.jitter, v.updates, v.avg_loss, v.max_rtt,
                                   v.last_level, v.have_last);
        };
        const auto before = record(f);
        const voice_rtcp_figures::change c = f.take(s);
        EXPECT_EQ(c.counted, r.counted);
        EXPECT_EQ(c.bi_info, r.bi_info);
        EXPECT_EQ(f.updates, r.updates);
        EXPECT_EQ(f.avg_loss, r.avg_loss);
        EXPECT_EQ(f.max_rtt, r.max_rtt);
        if (!r.counted) {
            // nothing of the record moved, so nothing further (record, score, level) is derived from it
            EXPECT_EQ(before, record(f));
        }
    }
    // the network level is posted only when it changes
    voice_rtcp_figures g;
    struct {
        unsigned level;
        bool posted;
    } levels[] = {{0, false}, {2, true}, {2, false}, {3, true}, {0, true}, {0, false}};
    for (const auto& l : levels) EXPECT_EQ(g.take_level(l.level), l.posted) << l.level;
}

// The meters count packets in windows: a rate needs more than ten packets and more than a second.
TEST(VoiceMeters, RatesComeFromWindowsOfMoreThanTenPacketsAndASecond)
{
    pjm::manual_clock clock(0);
    pjsua_export_aud_stat_set_clock(&clock);
    pjsua_export_aud_stat_reset();

    // ten packets, however late, give no rate
    clock.set_ms(5000);
    for (int i = 0; i < 10; ++i) pjsua_export_aud_stat_add_tx(400);
    EXPECT_EQ(pjsua_export_aud_stat_tx_kbps(), 0u);

    // after a reset the window starts at the clock's origin: the first rate spans the whole time
    pjsua_export_aud_stat_reset();
    clock.set_ms(0);
    for (int i = 0; i < 10; ++i) pjsua_export_aud_stat_add_rx(360);  // 3600 bytes at 0 ms
    clock.set_ms(1000);
    pjsua_export_aud_stat_add_rx(0);  // eleventh, but only 1000 ms: the window grows
    EXPECT_EQ(pjsua_export_aud_stat_rx_kbps(), 0u);
    clock.set_ms(1600);
    pjsua_export_aud_stat_add_rx(400);  // 4000 bytes over 1600 ms
    EXPECT_EQ(pjsua_export_aud_stat_rx_kbps(), 20u);

    // the next window starts at that packet
    for (int i = 0; i < 11; ++i) pjsua_export_aud_stat_add_rx(100);
    EXPECT_EQ(pjsua_export_aud_stat_rx_kbps(), 20u);  // no time has passed
    clock.set_ms(3600);
    pjsua_export_aud_stat_add_rx(900);  // 2000 bytes over 2000 ms
    EXPECT_EQ(pjsua_export_aud_stat_rx_kbps(), 8u);
    EXPECT_EQ(pjsua_export_aud_stat_tx_kbps(), 0u);
    pjsua_export_aud_stat_set_clock(nullptr);
}

TEST(VoiceCallIndication, OnlyChannelEventsAreForwarded)
{
    // without callbacks (and for events 4 and 6 always) the call id comes back
    for (int event : {1, 2, 3, 4, 5, 6, 0})
        EXPECT_EQ(pjsua_export_call_indication(3, event), 3) << event;
}

// What differs between the user agent's device list and the media engine's slots; empty when they agree and
// a short array gets the first devices.
std::string device_list_problems()
{
    std::string problems;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    };
    unsigned count = 64;
    std::vector<pjmedia_aud_dev_info> all(count);
    expect(pjsua_aud_enum_devs(all.data(), &count) == PJ_SUCCESS, "the full list failed");
    all.resize(count);
    auto silence = std::find_if(all.begin(), all.end(), [](const pjmedia_aud_dev_info& d) { return d.name == "silence"; });
    expect(silence != all.end() && silence->driver == "ALSA" && silence->input_count > 0 && silence->output_count > 0 &&
               silence->default_samples_per_sec > 0,
           "the configured ALSA device \"silence\" is not listed with its channels and rate");

    std::unique_ptr<MediaEngine> engine(CreateMediaEngine(MediaEngineOptions{}));
    for (bool input : {true, false}) {
        const std::string side = input ? "recording: " : "playout: ";
        std::vector<std::string> listed;
        for (const pjmedia_aud_dev_info& d : all)
            if ((input ? d.input_count : d.output_count) > 0) listed.push_back(d.name);
        const int slots = input ? engine->VOE_GetNumOfRecordingDevices() : engine->VOE_GetNumOfPlayoutDevices();
        expect(size_t(slots) == listed.size(), side + std::to_string(slots) + " slots, " + std::to_string(listed.size()) + " listed");
        for (int i = 0; i < slots && size_t(i) < listed.size(); ++i) {
            char name[128] = {}, id[128] = {};
            const int r = input ? engine->VOE_GetRecordingDeviceName(i, name, id) : engine->VOE_GetPlayoutDeviceName(i, name, id);
            expect(r == 0 && listed[size_t(i)] == name, side + "slot " + std::to_string(i) + " is " + name + ", listed " + listed[size_t(i)]);
        }
    }

    for (unsigned want : {0u, 1u, count > 0 ? count - 1 : 0u, count, count + 5}) {
        std::vector<pjmedia_aud_dev_info> some(want);
        unsigned got = want;
        expect(pjsua_aud_enum_devs(some.data(), &got) == PJ_SUCCESS && got == std::min(want, count),
               "asked for " + std::to_string(want) + ", got " + std::to_string(got));
        for (unsigned i = 0; i < got && i < count; ++i)
            expect(some[i].name == all[i].name && some[i].input_count == all[i].input_count &&
                       some[i].output_count == all[i].output_count &&
                       some[i].default_samples_per_sec == all[i].default_samples_per_sec,
                   "a short list's device " + std::to_string(i) + " differs");
    }
    unsigned one = 1, none = 0;
    expect(pjsua_aud_enum_devs(nullptr, &one) == PJ_EINVAL, "no array for one device is not refused");
    expect(pjsua_aud_enum_devs(all.data(), nullptr) == PJ_EINVAL, "no count is not refused");
    expect(pjsua_aud_enum_devs(nullptr, &none) == PJ_SUCCESS && none == 0, "no array for no device fails");
    return problems;
}

// The user agent lists the devices PortAudio finds, the same ones and in the same order as the media engine's
// recording and playout slots, and a short array gets the first of them. No sound card is needed: ALSA is given
// a configuration of its own with one null device ("silence", with a hint so that it is listed), read from the
// home folder's ".asoundrc". PortAudio reads the sound configuration once per process, so the check runs in a
// fresh run of this test binary.
TEST(VoiceDevices, TheUserAgentListsWhatTheMediaEngineSlotsSee)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, PortAudio not yet started in it
    EXPECT_EXIT(
        {
            std::string problems;
            {
                // Under TMPDIR, and gone with whatever the sound libraries wrote there before the exit below.
                const oltest::TempDir home("voice-devices");
                if (!home.ok()) std::_Exit(2);
                std::ofstream(home.path() + "/.asoundrc")
                    << "pcm.!default { type null }\n"
                       "pcm.silence { type null hint { show on description \"Clocked silence\" } }\n";
                setenv("HOME", home.path().c_str(), 1);
                problems = device_list_problems();
            }
            std::fprintf(stderr, "%s", problems.c_str());
            std::_Exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VoiceStartStream, WithoutAChannelRecordIsNotFound)
{
    pjsua_detail::Call call;
    pjsua_detail::CallMedia med;
    med.call = &call;
    pjsua_voice_media_backend backend;
    EXPECT_EQ(backend.pjsua_aud_channel_start_stream(&med), PJ_ENOTFOUND);  // 70006
}

pjmedia_sdp_session* parse(pj_pool_t* pool, const std::string& text)
{
    pjmedia_sdp_session* s = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, text.data(), text.size(), &s), PJ_SUCCESS);
    return s;
}

std::string sdp(const std::string& fmts, const std::string& maps)
{
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP " + fmts +
           "\r\n" + maps;
}

// The negotiated codec is sent (not a fixed one): the first of the answer this engine can encode, and RED
// only when both sides have it.
TEST(VoiceSendCodec, FirstEncodableCodecOfTheAnswer)
{
    pj_pool_t* pool = pj_pool_create(nullptr, "sdp", 4000, 4000, nullptr);
    const std::string ours = sdp("83 82 0 127", "a=rtpmap:83 opus/16000\r\na=rtpmap:82 opus/8000\r\na=rtpmap:127 red/8000\r\n");
    struct Case {
        const char* name;
        std::string answer;
        int pt;
        bool red;
    } cases[] = {
        {"opus with red", ours, 83, true},
        {"isac first", sdp("103 0 127", "a=rtpmap:103 ISAC/16000\r\na=rtpmap:127 red/8000\r\n"), 0, true},
        {"no red", sdp("82 0", "a=rtpmap:82 opus/8000\r\n"), 82, false},
        {"number of another codec", sdp("83 8", "a=rtpmap:83 speex/16000\r\n"), 8, false},
        {"nothing sendable", sdp("103 13", "a=rtpmap:103 ISAC/16000\r\n"), -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pjmedia_sdp_session* local = parse(pool, ours);
        pjmedia_sdp_session* remote = parse(pool, c.answer);
        voice_send_choice got = voice_choose_send_codec(local, remote, 0, false);
        EXPECT_EQ(got.pt, c.pt);
        EXPECT_EQ(got.red, c.red);
    }
    pj_pool_release(pool);
}

// A re-offer that changes the call's line stops its stream (the channel deleted) and then makes the new
// channel, two steps of the call layer's thread. A mute pressed between them finds no channel: it is the
// call's all the same (reported done) and the new channel starts muted. Without a call, or once the call's
// media is torn down, there is nothing to mute.
TEST(VoiceMute, AMuteBetweenAStreamsStopAndItsRestartReachesTheNewChannel)
{
    mediaengine_set_options(voicetest::file_options("/nonexistent/in.wav", "/nonexistent/out.wav"));  // no sound card
    ASSERT_EQ(mediaengine_init(), 0);
    auto* me = static_cast<MediaEngineImpl*>(mediaengine_get());
    ASSERT_NE(me, nullptr);
    pj_pool_t* pool = pj_pool_create(nullptr, "mute", 4000, 4000, nullptr);
    const std::string opus = sdp("83", "a=rtpmap:83 opus/16000\r\n");
    pjmedia_sdp_session* local = parse(pool, opus);
    pjmedia_sdp_session* remote = parse(pool, opus);
    pjsip_inv_session session;
    pjsua_detail::Call call;
    call.inv = &session;
    pjsua_detail::CallMedia med;
    med.call = &call;
    pjmedia_stream_info si{};
    si.dir = PJMEDIA_DIR_ENCODING_DECODING;
    si.tx_pt = 83;
    pjsua_voice_media_backend backend;
    auto start = [&] {
        backend.pjsua_aud_channel_update(&med, pool, &si, local, remote, false);  // no transport: not attached
        return mediaengine_current_channel();
    };

    EXPECT_EQ(mediaengine_mute_mic(1), -1) << "muted without a call";
    const int first = start();
    ASSERT_NE(first, -1);
    EXPECT_EQ(me->InputMuted(first), 0);
    backend.pjsua_aud_stop_stream(&med);  // the restart's first step
    EXPECT_EQ(me->InputMuted(first), -1) << "the stopped stream's channel still exists";
    EXPECT_EQ(mediaengine_mute_mic(1), 0) << "a mute between the stream's stop and its restart was refused";
    const int second = start();
    ASSERT_NE(second, -1);
    EXPECT_NE(second, first);
    EXPECT_EQ(me->InputMuted(second), 1) << "the new channel is not muted";
    EXPECT_EQ(mediaengine_mute_mic(0), 0);
    EXPECT_EQ(me->InputMuted(second), 0);
    call.med_stopping_for_good = true;  // the call's end tears its media down
    backend.pjsua_aud_stop_stream(&med);
    call.med_stopping_for_good = false;
    EXPECT_EQ(mediaengine_mute_mic(1), -1) << "muted after the call's end";
    mediaengine_mute_mic(0);
    pj_pool_release(pool);
}

} // namespace
