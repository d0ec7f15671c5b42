// The media engine end to end on loopback: two engines, each with a file device, carry sound over their UDP
// voice channel transports; plus the media configuration file and bad input on the receive path.
#include "voice_loopback.h"
#include "clone_paths.h"

#include <mediaengine/codecs.h>
#include <mediaengine/opus_adapter.h>
#include <mediaengine/red.h>

#include "fixed_resamplers.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iterator>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace voicetest;

namespace {

struct CodecCase {
    const char* name;
    int pt;
    double min_tone_share;  // of the received power, at the sent frequency
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class VoiceCodecTone : public ::testing::TestWithParam<CodecCase> {};

// A 1 kHz tone sent with each codec that has an implementation arrives as that tone: its share of the
// received power shows the codec's distortion stays within the codec's bound.
TEST_P(VoiceCodecTone, ToneCrossesTheLoopback)
{
    const CodecCase& c = GetParam();
    temp_dir dir;
    write_wav(dir.file("tone.wav"), tone(1000, 3000));
    loopback lb;
    ASSERT_TRUE(lb.start(file_options(dir.file("tone.wav"), ""), file_options("", dir.file("heard.wav")), c.pt));
    EXPECT_EQ(lb.a.engine->SendCodec(lb.a.channel).pltype, c.pt);
    const webrtc::CodecInst* row = voe::codec_by_pt(c.pt);
    int packet_ms = row->pacsize * 1000 / row->plfreq;
    ASSERT_TRUE(loopback::wait_received(lb.b, 1500, packet_ms));
    lb.b.engine->VOE_Disconnect(lb.b.channel);  // closes the output file

    auto heard = read_wav(dir.file("heard.wav"));
    size_t start = 0;
    while (start < heard.size() && std::abs(heard[start]) < 500) ++start;
    ASSERT_LT(start + 8000, heard.size()) << "no tone arrived";
    double share = steady_tone_share(heard, 1000, start + 3200, heard.size() - 800);
    RecordProperty("tone_share", std::to_string(share));
    EXPECT_GE(share, c.min_tone_share);
    EXPECT_EQ(lb.b.engine->ChannelCounters(lb.b.channel)->bad_packets.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VoiceCodecTone,
                         ::testing::Values(CodecCase{"opus16k", 83, 0.9}, CodecCase{"opus8k", 82, 0.9},
                                           CodecCase{"opus48k", 120, 0.9}, CodecCase{"L16_8k", 107, 0.97},
                                           CodecCase{"L16_16k", 108, 0.97}, CodecCase{"L16_32k_stereo", 113, 0.97},
                                           CodecCase{"PCMU", 0, 0.97}, CodecCase{"PCMA", 8, 0.97},
                                           CodecCase{"PCMU_stereo", 110, 0.97}, CodecCase{"G722", 9, 0.95},
                                           CodecCase{"G722_stereo", 119, 0.95}),
                         [](const auto& info) { return std::string(info.param.name); });

// Speech played on one side comes back from the other side's simulated echo path; with echo control on,
// what returns is at least 10 dB quieter than without it.
TEST(VoiceEcho, EchoControlSilencesTheReturningSpeech)
{
    temp_dir dir;
    const std::string speech = oltest::sourcePath("tests/engine/voice/data/speech.wav");
    auto returned_energy = [&](bool echo_control) {
        const std::string out = dir.file(echo_control ? "on.wav" : "off.wav");
        MediaEngineOptions far;
        audiodev::file_device_options f;
        f.echo_delay_ms = 40;
        f.echo_gain_db = -3;
        far.file_device = f;
        loopback lb;
        EXPECT_TRUE(lb.start(file_options(speech, out), far, 83, [&](side&, side& b) {
            if (echo_control) {
                EXPECT_EQ(b.engine->VOE_SetEcStatus(true, webrtc::kEcAecm), 0);
                EXPECT_EQ(b.engine->VOE_SetLoudspeakerStatus(true), 0);
            } else {
                EXPECT_EQ(b.engine->VOE_SetEcStatus(false, webrtc::kEcAecm), 0);
            }
        }));
        EXPECT_TRUE(loopback::wait_received(lb.a, 3600, 20));
        lb.a.engine->VOE_Disconnect(lb.a.channel);
        return energy(read_wav(out));
    };
    double off = returned_energy(false);
    double on = returned_energy(true);
    ASSERT_GT(off, 0);
    double db = 10 * std::log10(off / std::max(on, 1.0));
    RecordProperty("echo_control_db", std::to_string(db));
    EXPECT_GE(db, 10.0) << "echo control took only " << db << " dB off";
}

// Telephone events go out as payload type 106 and arrive in order.
TEST(VoiceDtmf, TelephoneEventsArrive)
{
    loopback lb;
    MediaEngineOptions quiet;
    quiet.audio_device = "null";
    ASSERT_TRUE(lb.start(quiet, quiet, 83));
    EXPECT_EQ(lb.a.engine->VOE_SendDTMF(lb.a.channel, 5, true, false), 0);
    EXPECT_EQ(lb.a.engine->VOE_SendDTMF(lb.a.channel, 11, true, false), 0);
    EXPECT_EQ(lb.a.engine->VOE_SendDTMF(lb.a.channel, 16, true, false), -1);
    ASSERT_TRUE(oltest::waitUntil([&] { return lb.b.engine->ReceivedTelephoneEvents(lb.b.channel).size() >= 2; }));
    EXPECT_EQ(lb.b.engine->ReceivedTelephoneEvents(lb.b.channel), (std::vector<int>{5, 11}));
}

// Hold and a new send codec take effect on a running call, while the audio thread goes on encoding: on
// hold the far end receives nothing more, and after it the packets come back in the new codec. Every
// packet sent is received and counted once in the sender's RTCP figures (the far end receives before the
// near end sends).
TEST(VoiceHold, HoldAndANewSendCodecTakeEffectOnARunningCall)
{
    temp_dir dir;
    write_wav(dir.file("tone.wav"), tone(1000, 20000));
    loopback lb;
    ASSERT_TRUE(lb.start(file_options(dir.file("tone.wav"), ""), file_options("", ""), 83));
    ASSERT_TRUE(loopback::wait_received(lb.b, 200, 20));
    auto unreceived = [&] { return int64_t(lb.a.stats().packetsSent) - int64_t(lb.b.stats().packetsReceived); };
    // The far end's packet count once it has every packet sent: what was on its way has come.
    auto settled = [&] {
        EXPECT_TRUE(oltest::waitUntil([&] { return unreceived() == 0; }, 20000)) << unreceived() << " unreceived";
        return lb.b.stats().packetsReceived;
    };

    ASSERT_EQ(lb.a.engine->VOE_SetOnHoldStatus(lb.a.channel, true, webrtc::kHoldSendOnly), 0);
    const unsigned held = settled();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // shows that nothing arrives on hold
    EXPECT_EQ(lb.b.stats().packetsReceived, held);
    EXPECT_EQ(lb.b.engine->ReceivedPayloadType(lb.b.channel), 83);
    const int64_t before = unreceived();
    EXPECT_EQ(before, 0);

    ASSERT_EQ(lb.a.engine->VOE_SetSendCodec(lb.a.channel, 0), 0);  // PCMU
    ASSERT_EQ(lb.a.engine->VOE_SetOnHoldStatus(lb.a.channel, false, webrtc::kHoldSendAndPlay), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return lb.b.engine->ReceivedPayloadType(lb.b.channel) == 0; }, 20000));
    ASSERT_EQ(lb.a.engine->VOE_SetOnHoldStatus(lb.a.channel, true, webrtc::kHoldSendAndPlay), 0);
    EXPECT_GT(settled(), held);
    EXPECT_EQ(unreceived(), before);
}

// A key sent with its tone is heard on the sender's own device as that key's two frequencies for 160 ms,
// and nowhere else: the far end receives only the telephone event. A key sent without its tone is silent here.
TEST(VoiceDtmf, LocalToneIsHeardOnlyOnTheSendingSide)
{
    temp_dir dir;
    loopback lb;
    ASSERT_TRUE(lb.start(file_options("", dir.file("a.wav")), file_options("", dir.file("b.wav")), 83));
    EXPECT_EQ(lb.a.engine->VOE_SendDTMF(lb.a.channel, 1, true, true), 0);    // 697 + 1209 Hz
    ASSERT_TRUE(loopback::wait_sent(lb.a, 400, 20)) << "the first key's tone is over before the next key";
    EXPECT_EQ(lb.a.engine->VOE_SendDTMF(lb.a.channel, 12, true, false), 0);  // "A": 697 + 1633 Hz, not played
    ASSERT_TRUE(oltest::waitUntil([&] { return lb.b.engine->ReceivedTelephoneEvents(lb.b.channel).size() >= 2; }));
    // Long enough on the sender's clock for a wrongly played tone of the second key to reach its file.
    ASSERT_TRUE(loopback::wait_sent(lb.a, 300, 20));
    lb.a.engine->VOE_Disconnect(lb.a.channel);
    lb.b.engine->VOE_Disconnect(lb.b.channel);

    auto here = read_wav(dir.file("a.wav"));
    size_t first = SIZE_MAX, last = 0;
    for (size_t i = 0; i < here.size(); ++i)
        if (std::abs(here[i]) > 1000) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_NE(first, SIZE_MAX) << "no tone was played";
    EXPECT_NEAR(double(last - first) / 16, 160.0, 10.0);  // ms
    EXPECT_GT(tone_share(here, 697, first, last), 0.35);
    EXPECT_GT(tone_share(here, 1209, first, last), 0.35);
    EXPECT_LT(tone_share(here, 1633, 0, here.size()), 0.01);
    // -10 dB: each of the two tones peaks at a sixth of full scale
    EXPECT_NEAR(std::sqrt(energy(here, first, last) / double(last - first)), 32767 * 0.316 / 2, 600);
    EXPECT_LT(energy(read_wav(dir.file("b.wav"))), 1e6) << "the tone went into the call";
}

// The device volumes scale what the device plays and captures, 255 being the sound as it is.
TEST(VoiceVolume, SpeakerAndMicrophoneVolumesScaleTheSound)
{
    MediaEngineOptions quiet;
    quiet.audio_device = "null";
    {
        MediaEngineImpl idle(quiet);
        EXPECT_EQ(idle.VOE_SetMicVolume(100), -1);  // nothing to set before the engine exists
        ASSERT_EQ(idle.VOE_Init(), 0);
        EXPECT_EQ(idle.VOE_GetSpeakerVolume(), 255u);
        EXPECT_EQ(idle.VOE_SetMicVolume(150), 0);
        EXPECT_EQ(idle.VOE_SetSpeakerVolume(256), -1);
        EXPECT_EQ(idle.VOE_GetMicVolume(), 150u);
        EXPECT_EQ(idle.VOE_GetSpeakerVolume(), 255u);
        idle.VOE_Terminate();
    }
    temp_dir dir;
    write_wav(dir.file("tone.wav"), tone(1000, 2000));
    auto heard_level = [&](unsigned mic_a, unsigned speaker_b) {
        const std::string out = dir.file("heard" + std::to_string(mic_a) + "_" + std::to_string(speaker_b) + ".wav");
        loopback lb;
        EXPECT_TRUE(lb.start(file_options(dir.file("tone.wav"), ""), file_options("", out), 108, [&](side& a, side& b) {
            EXPECT_EQ(a.engine->VOE_SetMicVolume(mic_a), 0);
            EXPECT_EQ(b.engine->VOE_SetSpeakerVolume(speaker_b), 0);
        }));
        EXPECT_TRUE(loopback::wait_received(lb.b, 1500, 10));
        lb.b.engine->VOE_Disconnect(lb.b.channel);
        auto heard = read_wav(out);
        return 10 * std::log10(std::max(energy(heard), 1.0));
    };
    const double full = heard_level(255, 255);
    struct Case {
        unsigned mic_a, speaker_b;
        double db;  // against full volume
    } cases[] = {{255, 128, -6.0}, {64, 255, -12.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(heard_level(c.mic_a, c.speaker_b) - full, c.db, 1.0) << c.mic_a << " " << c.speaker_b;
    EXPECT_LT(heard_level(0, 255), full - 60) << "a muted microphone still carries sound";
}

// Every 16-bit sample comes back from G.711 within its segment's step (a twelfth of its size and a little),
// with its sign; silence stays silence.
TEST(G711, EverySampleRoundTripsWithinItsQuantisationStep)
{
    struct Law {
        const char* name;
        uint8_t (*enc)(int16_t);
        int16_t (*dec)(uint8_t);
        int floor;  // the step near zero
    } laws[] = {{"mu-law", voe::linear_to_ulaw, voe::ulaw_to_linear, 8}, {"A-law", voe::linear_to_alaw, voe::alaw_to_linear, 16}};
    for (const Law& law : laws) {
        SCOPED_TRACE(law.name);
        EXPECT_LE(std::abs(law.dec(law.enc(0))), law.floor / 2);
        int worst = 0;
        for (int x = -32768; x <= 32767; ++x) {
            const int y = law.dec(law.enc(int16_t(x)));
            const int bound = std::abs(x) / 12 + law.floor;
            if (std::abs(y - x) > bound || (std::abs(x) > 2 * law.floor && (y < 0) != (x < 0))) {
                ADD_FAILURE() << x << " came back as " << y;
                if (++worst == 5) break;
            }
        }
    }
}

// G.711's concealment carries a voiced sound's pitch across a lost packet (a plain repeat of the last 10 ms
// would be out of phase) and fades to silence over a long loss; the next packet joins without a jump.
TEST(G711Concealment, ContinuesThePitchAndFadesOut)
{
    constexpr int kRate = 8000, kPacket = 160;
    std::vector<int16_t> voiced(kRate);  // 1 s, 125 Hz with two harmonics
    for (size_t i = 0; i < voiced.size(); ++i) {
        double t = double(i) / kRate;
        voiced[i] = int16_t(6000 * std::sin(2 * M_PI * 125 * t) + 3000 * std::sin(2 * M_PI * 250 * t + 1) +
                            1500 * std::sin(2 * M_PI * 375 * t + 2));
    }
    for (int pt : {0, 8}) {
        SCOPED_TRACE(pt);
        const webrtc::CodecInst* row = voe::codec_by_pt(pt);
        auto enc = voe::make_encoder(*row);
        auto dec = voe::make_decoder(*row);
        ASSERT_TRUE(enc && dec);
        std::vector<int16_t> out(voiced.size());
        uint8_t payload[kPacket];
        auto decode_packet = [&](size_t at) {
            ASSERT_EQ(enc->encode(voiced.data() + at, payload, sizeof payload), kPacket);
            ASSERT_EQ(dec->decode(payload, kPacket, out.data() + at, kPacket), kPacket);
        };
        for (size_t at = 0; at < 8 * kPacket; at += kPacket) decode_packet(at);
        // one packet lost: the made-up 20 ms follow the true signal closely
        size_t lost = 8 * kPacket;
        dec->conceal(out.data() + lost, kPacket / 2);
        dec->conceal(out.data() + lost + kPacket / 2, kPacket / 2);
        double err = 0, sig = 0;
        for (size_t i = lost; i < lost + kPacket / 2; ++i) {
            err += std::pow(double(out[i]) - voiced[i], 2);
            sig += std::pow(double(voiced[i]), 2);
        }
        EXPECT_GT(10 * std::log10(sig / err), 10.0) << "the first 10 ms of concealment lost the pitch";
        // the next packet joins without a jump larger than the signal's own steps
        decode_packet(lost + kPacket);
        int jump = std::abs(out[lost + kPacket] - out[lost + kPacket - 1]);
        EXPECT_LT(jump, 2000);
        // a loss of 100 ms: silent at its end
        for (size_t at = lost + 2 * kPacket; at < lost + 4 * kPacket; at += kPacket) decode_packet(at);
        size_t gap = lost + 4 * kPacket;
        for (size_t at = gap; at < gap + 5 * kPacket; at += kPacket / 2) dec->conceal(out.data() + at, kPacket / 2);
        EXPECT_EQ(energy(out, gap + 4 * kPacket, gap + 5 * kPacket), 0.0);
        EXPECT_GT(energy(out, gap, gap + kPacket / 2), 0.3 * energy(voiced, gap, gap + kPacket / 2));
    }
}

struct ConfigCase {
    const char* name;
    const char* file;  // null: no config.xml
    int configured_pt;
    bool fec;
    int sent_pt;  // after VOE_SetConnectInfo with payload type 83
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class MediaConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(MediaConfigFile, DecidesSendCodecAndRed)
{
    const ConfigCase& c = GetParam();
    temp_dir dir;
    if (c.file) std::ofstream(dir.file("config.xml")) << c.file;
    MediaEngineOptions o;
    o.config_dir = dir.path.string();
    o.audio_device = "null";
    MediaEngineImpl engine(o);
    ASSERT_EQ(engine.VOE_Init(), 0);
    EXPECT_EQ(engine.ConfiguredSendCodec(), c.configured_pt);
    int ch = engine.VOE_CreateChannel();
    ASSERT_GE(ch, 0);
    EXPECT_EQ(engine.SendCodec(ch).pltype, 83);  // row 0 until the connection says otherwise
    EXPECT_EQ(engine.FecEnabled(ch), c.fec);
    EXPECT_EQ(engine.VOE_SetConnectInfo(ch, 0, nullptr, 0, 83, true), 0);
    EXPECT_EQ(engine.SendCodec(ch).pltype, c.sent_pt);
    engine.VOE_DeleteChannel(ch);
    engine.VOE_Terminate();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaConfigFile,
    ::testing::Values(
        ConfigCase{"missing", nullptr, -1, true, 83},
        ConfigCase{"audiocodec0", R"(<config><item key="audiocodec" value="0"/></config>)", 0, true, 0},
        ConfigCase{"fecOff", R"(<c><item a="fecenabled" b="0"/><item a="vadlevel" b="3"/></c>)", -1, false, 83},
        ConfigCase{"oneAttribute", R"(<c><item key="audiocodec"/><item key="fecenabled"/></c>)", -1, true, 83},
        ConfigCase{"notAWholeNumber",
                   R"(<c><item k="audiocodec" v="8x"/><item k="fecenabled" v=" 0"/><item k="audiocodec" v="0x8"/>)"
                   R"(<item k="fecenabled" v="99999999999"/><item k="audiocodec" v=""/></c>)",
                   -1, true, 83},
        ConfigCase{"notWellFormed", R"(<c><item k="audiocodec" v="0"></c>)", -1, true, 83},
        ConfigCase{"noRoot", "", -1, true, 83},
        ConfigCase{"unsendableCodec", R"(<c><item k="audiocodec" v="103"/></c>)", 103, true, 83}),
    [](const auto& info) { return std::string(info.param.name); });

// Packets a peer could send that the channel cannot use are counted and dropped; the channel goes on.
TEST(VoiceReceive, BadPacketsAreCountedAndTheCallGoesOn)
{
    MediaEngineOptions o;
    o.audio_device = "null";
    MediaEngineImpl engine(o);
    ASSERT_EQ(engine.VOE_Init(), 0);
    int ch = engine.VOE_CreateChannel();
    ASSERT_EQ(engine.VOE_Connect(ch), 0);
    auto rtp = [](int pt, std::vector<uint8_t> payload, uint16_t seq, uint32_t ts = 0) {
        ts = ts ? ts : seq;
        // Made at its full size and filled in place (an insert behind the 12-byte header makes GCC 12 at -O3
        // warn of a copy out of bounds on a path that never runs).
        const uint8_t header[] = {0x80, uint8_t(pt), uint8_t(seq >> 8), uint8_t(seq), uint8_t(ts >> 24), uint8_t(ts >> 16),
                                  uint8_t(ts >> 8), uint8_t(ts), 1, 2, 3, 4};
        std::vector<uint8_t> p(sizeof header + payload.size());
        std::copy(std::begin(header), std::end(header), p.begin());
        std::copy(payload.begin(), payload.end(), p.begin() + sizeof header);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        unsigned bad, unknown, unsupported;
    } cases[] = {
        {"truncated header", {0x80, 0x00, 0x00}, 1, 0, 0},
        {"RED header cut", rtp(127, {0x80 | 0, 0x00}, 2), 1, 0, 0},
        {"RED block past the end", rtp(127, {0x80, 0x00, 0x04, 0xFF, 0x00, 1, 2}, 3), 1, 0, 0},
        {"unknown payload type", rtp(50, {1, 2, 3}, 4), 0, 1, 0},
        {"unknown type inside RED", rtp(127, {50, 1, 2}, 5), 0, 1, 0},
        {"ISAC has no decoder", rtp(103, {1, 2, 3}, 6), 0, 0, 1},
        // the jitter estimate takes the difference of two transit times: it must wrap, not overflow
        {"timestamp half the clock away", rtp(0, std::vector<uint8_t>(160, 0xFF), 7, 0x80000007u), 0, 0, 0},
    };
    const voe::channel_counters* k = engine.ChannelCounters(ch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned bad = k->bad_packets, unknown = k->unknown_pt, unsupported = k->unsupported_codec;
        engine.VOE_ReceivedRTPPacket(ch, c.packet.data(), c.packet.size());
        EXPECT_EQ(k->bad_packets - bad, c.bad);
        EXPECT_EQ(k->unknown_pt - unknown, c.unknown);
        EXPECT_EQ(k->unsupported_codec - unsupported, c.unsupported);
    }
    me::RtcpStatistics before, after;
    engine.VOE_GetRTCPStatistics(ch, before);
    auto good = rtp(0, std::vector<uint8_t>(160, 0xFF), 8);
    EXPECT_EQ(engine.VOE_ReceivedRTPPacket(ch, good.data(), good.size()), 0);
    engine.VOE_GetRTCPStatistics(ch, after);
    EXPECT_EQ(after.packetsReceived, before.packetsReceived + 1);
    engine.VOE_DeleteChannel(ch);
    engine.VOE_Terminate();
}

// The audio thread that sends a call's packets is made once: a call's media start after another's end
// (a disconnect waits for the loop to stop its device), and one after a channel was deleted without a
// wait, run on the thread the first start made (the kernel's thread ids, which are not reused soon).
TEST(VoiceAudioThread, EveryStartRunsOnTheThreadTheFirstOneMade)
{
    struct Senders final : me::Transport {
        std::mutex mu;
        std::set<pid_t> tids;
        unsigned packets = 0;
        int SendPacket(int, const void*, size_t len) override
        {
            std::lock_guard l(mu);
            tids.insert(pid_t(::syscall(SYS_gettid)));
            ++packets;
            return int(len);
        }
        int SendRTCPPacket(int, const void*, size_t len) override { return int(len); }
        unsigned sent()
        {
            std::lock_guard l(mu);
            return packets;
        }
    } senders;
    MediaEngineOptions o;
    o.audio_device = "null";
    MediaEngineImpl engine(o);
    ASSERT_EQ(engine.VOE_Init(), 0);
    auto startAndSend = [&](int ch) {
        const unsigned before = senders.sent();
        EXPECT_EQ(engine.VOE_RegisterExternalTransport(ch, senders), 0);
        EXPECT_EQ(engine.VOE_Connect(ch), 0);
        return oltest::waitUntil([&] { return senders.sent() > before; });
    };
    int ch = engine.VOE_CreateChannel();
    ASSERT_TRUE(startAndSend(ch));
    ASSERT_EQ(engine.VOE_Disconnect(ch), 0);
    ASSERT_TRUE(startAndSend(ch));
    engine.VOE_DeleteChannel(ch);  // the loop stops on its own
    ch = engine.VOE_CreateChannel();
    ASSERT_TRUE(startAndSend(ch));
    engine.VOE_DeleteChannel(ch);
    engine.VOE_Terminate();
    std::lock_guard l(senders.mu);
    EXPECT_EQ(senders.tids.size(), 1u);
}

// The slots' answers about codecs, recording and channels that do not exist.
TEST(MediaEngineSlots, RefusalsLeaveTheChannelAsItWas)
{
    MediaEngineOptions o;
    o.audio_device = "null";
    MediaEngineImpl engine(o);
    ASSERT_EQ(engine.VOE_Init(), 0);
    webrtc::CodecInst c{};
    EXPECT_EQ(engine.VOE_NumOfCodecs(), 23);
    ASSERT_EQ(engine.VOE_GetCodec(22, c), 0);
    EXPECT_STREQ(c.plname, "red");
    EXPECT_EQ(c.pltype, 127);
    EXPECT_EQ(engine.VOE_GetCodec(23, c), -1);
    int ch = engine.VOE_CreateChannel();
    ASSERT_EQ(engine.VOE_SetSendCodec(ch, 9), 0);
    for (int pt : {103, 102, 13, 106, 127, 55}) {
        EXPECT_EQ(engine.VOE_SetSendCodec(ch, pt), -1) << pt;
        EXPECT_EQ(engine.SendCodec(ch).pltype, 9) << pt;
    }
    EXPECT_EQ(engine.VOE_StartRecording(ch, std::string(2045, 'a').c_str()), -1);  // "_out" would not fit
    for (int bad : {-1, 77}) {
        EXPECT_EQ(engine.VOE_Connect(bad), -1);
        EXPECT_EQ(engine.VOE_SetConnectInfo(bad, 0, nullptr, 0, 0, true), -1 * (bad < 0) + 0 * (bad >= 0));
        EXPECT_EQ(engine.VOE_DeleteChannel(bad), -1);
    }
    EXPECT_EQ(engine.VOE_EnableSrtp(ch, 1, "k", "k"), -2);  // the receive key is checked first: too short
    EXPECT_EQ(engine.VOE_EnableSrtp(77, 1, "k", "k"), -1);  // no such channel
    engine.VOE_DeleteChannel(ch);
    engine.VOE_Terminate();
}

// The Opus encoder takes at most 60 ms at 48 kHz and never changes the caller's samples, whatever gain.
TEST(OpusAdapter, EncodeLimitsAndGainOnACopy)
{
    WebRtcOpusEncInst* enc = nullptr;
    ASSERT_EQ(WebRtcOpus_EncoderCreate(&enc, 1, 48000), 0);
    std::vector<int16_t> pcm(2881, 1000);
    uint8_t out[7680];
    EXPECT_EQ(WebRtcOpus_Encode(enc, pcm.data(), 2881, sizeof out, out), -1);
    WebRtcOpus_SetInputGain(8);
    EXPECT_GT(WebRtcOpus_Encode(enc, pcm.data(), 2880, sizeof out, out), 0);
    EXPECT_EQ(pcm[0], 1000);
    WebRtcOpus_SetInputGain(0);
    EXPECT_EQ(WebRtcOpus_EncoderFree(enc), 0);
    EXPECT_EQ(WebRtcOpus_EncoderFree(nullptr), -1);
    EXPECT_EQ(WebRtcOpus_SetBitRate(nullptr, 1000), -1);
    WebRtcOpusEncInst* e8 = nullptr;
    ASSERT_EQ(WebRtcOpus_EncoderCreate(&e8, 1, 8000), 0);
    EXPECT_GT(WebRtcOpus_Encode(e8, pcm.data(), 160, sizeof out, out), 0);  // 20 ms at 8 kHz
    WebRtcOpus_EncoderFree(e8);
}

// Every coder the adapter makes starts from the state the library's own constructor gives, however the
// coders made before it were used: an encoder's packets are those of libopus's encoder with the adapter's
// settings, and a decoder made after another has decoded gives what the first gave from the start.
TEST(OpusAdapter, EachCoderStartsAsTheLibrarysOwnWouldHowEverTheOthersWereUsed)
{
    struct Case {
        int rate, channels, frame;  // frame: 20 ms per channel
    } cases[] = {{48000, 1, 960}, {48000, 2, 960}, {16000, 1, 320}, {8000, 1, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s)");
        auto frame = [&](int f) {
            std::vector<int16_t> pcm(size_t(c.frame * c.channels));
            for (int i = 0; i < c.frame; ++i) {
                const double t = double(f * c.frame + i) / c.rate;
                for (int ch = 0; ch < c.channels; ++ch)
                    pcm[size_t(i * c.channels + ch)] = int16_t(6000 * std::sin(2 * M_PI * (300 + 500 * ch) * t) +
                                                               (((f * 7919 + i * 104729) % 2001) - 1000));
            }
            return pcm;
        };
        int err = OPUS_OK;
        OpusEncoder* own = opus_encoder_create(c.rate, c.channels,
                                               c.channels == 1 ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO, &err);
        ASSERT_TRUE(own && err == OPUS_OK);
        opus_encoder_ctl(own, OPUS_SET_COMPLEXITY(10));
        opus_encoder_ctl(own, OPUS_SET_PACKET_LOSS_PERC(30));
        opus_encoder_ctl(own, OPUS_SET_BITRATE(32000));
        std::vector<std::vector<uint8_t>> expected;
        for (int f = 0; f < 40; ++f) {
            uint8_t out[1500];
            const int n = opus_encode(own, frame(f).data(), c.frame, out, sizeof out);
            ASSERT_GT(n, 0);
            expected.emplace_back(out, out + n);
        }
        opus_encoder_destroy(own);
        // Three adapter encoders one after another, each used before the next is made, one still open.
        WebRtcOpusEncInst* open = nullptr;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            WebRtcOpusEncInst* enc = nullptr;
            ASSERT_EQ(WebRtcOpus_EncoderCreate(&enc, c.channels, c.rate), 0);
            WebRtcOpus_SetBitRate(enc, 32000);
            for (int f = 0; f < 40; ++f) {
                uint8_t out[1500];
                const int n = WebRtcOpus_Encode(enc, frame(f).data(), int16_t(c.frame), sizeof out, out);
                ASSERT_EQ(std::vector<uint8_t>(out, out + std::max(n, 0)), expected[size_t(f)]) << "frame " << f;
            }
            if (round == 0)
                open = enc;
            else
                WebRtcOpus_EncoderFree(enc);
        }
        WebRtcOpus_EncoderFree(open);

        // Decoders: the first decodes everything; one made afterwards (and reset before its first packet, as
        // a stream's decoder is), one made while the first is half-way, and the first once reset give the
        // same samples from the first packet on.
        auto decode = [&](WebRtcOpusDecInst* dec, size_t from, size_t to) {
            std::vector<int16_t> pcm;
            for (size_t f = from; f < to; ++f) {
                int16_t out[5760], type = -1;
                const int n = WebRtcOpus_DecodeNew(dec, expected[f].data(), int16_t(expected[f].size()), out, &type);
                EXPECT_GT(n, 0);
                pcm.insert(pcm.end(), out, out + std::max(n, 0));
            }
            return pcm;
        };
        WebRtcOpusDecInst* first = nullptr;
        ASSERT_EQ(WebRtcOpus_DecoderCreate(&first, c.channels), 0);
        const std::vector<int16_t> half = decode(first, 0, 20);
        WebRtcOpusDecInst* during = nullptr;
        ASSERT_EQ(WebRtcOpus_DecoderCreate(&during, c.channels), 0);
        std::vector<int16_t> all = half;
        const std::vector<int16_t> rest = decode(first, 20, expected.size());
        all.insert(all.end(), rest.begin(), rest.end());
        WebRtcOpusDecInst* after = nullptr;
        ASSERT_EQ(WebRtcOpus_DecoderCreate(&after, c.channels), 0);
        ASSERT_EQ(WebRtcOpus_DecoderInitNew(after), 0);
        EXPECT_TRUE(decode(during, 0, expected.size()) == all);
        EXPECT_TRUE(decode(after, 0, expected.size()) == all);
        ASSERT_EQ(WebRtcOpus_DecoderInitNew(first), 0);
        EXPECT_TRUE(decode(first, 0, expected.size()) == all) << "a used decoder is not reset";
        WebRtcOpus_DecoderFree(first);
        WebRtcOpus_DecoderFree(during);
        WebRtcOpus_DecoderFree(after);
    }
    // A rate Opus does not run at is still refused.
    WebRtcOpusEncInst* bad = nullptr;
    EXPECT_EQ(WebRtcOpus_EncoderCreate(&bad, 1, 44100), -1);
    EXPECT_EQ(WebRtcOpus_EncoderCreate(&bad, 1, 44100), -1);
    EXPECT_EQ(bad, nullptr);
}

// The power of one frequency in a signal (Goertzel), per sample.
double tone_power(const std::vector<int16_t>& x, double hz, double rate)
{
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (int16_t v : x) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(x.size() * x.size());
}

// A stereo stream decodes into its two channels apart: the master decoder gives the left, the slave the
// right, each at 32 kHz through its own resampler and neither disturbing the other; the slave resets alone.
// The stereo encode runs with an input gain, which scales every sample of the interleaved frame.
TEST(OpusAdapter, StereoChannelsComeOutApartFromMasterAndSlave)
{
    constexpr int kFrame = 960;  // 20 ms at 48 kHz, per channel
    constexpr double kLeftHz = 440, kRightHz = 1250;
    struct Case {
        const char* name;
        bool left, right;  // which channels carry their tone
    } cases[] = {{"left only", true, false}, {"right only", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoded twice: with the gain, and without it from the doubled samples; both give the same packets.
        auto encode = [&](int gain, int scale) {
            WebRtcOpusEncInst* enc = nullptr;
            EXPECT_EQ(WebRtcOpus_EncoderCreate(&enc, 2, 48000), 0);
            WebRtcOpus_SetBitRate(enc, 64000);
            WebRtcOpus_SetInputGain(gain);
            std::vector<std::vector<uint8_t>> packets;
            for (int f = 0; f < 50 && enc; ++f) {
                std::vector<int16_t> pcm(2 * kFrame);
                for (int i = 0; i < kFrame; ++i) {
                    const double t = double(f * kFrame + i) / 48000;
                    pcm[size_t(2 * i)] = int16_t(scale * (c.left ? int16_t(4000 * std::sin(2 * M_PI * kLeftHz * t)) : 0));
                    pcm[size_t(2 * i + 1)] = int16_t(scale * (c.right ? int16_t(4000 * std::sin(2 * M_PI * kRightHz * t)) : 0));
                }
                uint8_t out[7680];
                const int n = WebRtcOpus_Encode(enc, pcm.data(), kFrame, sizeof out, out);
                EXPECT_GT(n, 0);
                packets.emplace_back(out, out + std::max(n, 0));
            }
            WebRtcOpus_SetInputGain(0);
            if (enc) WebRtcOpus_EncoderFree(enc);
            return packets;
        };
        const std::vector<std::vector<uint8_t>> packets = encode(2, 1);
        ASSERT_EQ(packets.size(), 50u);
        EXPECT_TRUE(packets == encode(0, 2)) << "the gain does not scale both channels of the frame";

        WebRtcOpusDecInst* both = nullptr;
        WebRtcOpusDecInst* master_only = nullptr;
        ASSERT_EQ(WebRtcOpus_DecoderCreate(&both, 2), 0);
        ASSERT_EQ(WebRtcOpus_DecoderCreate(&master_only, 2), 0);
        ASSERT_EQ(WebRtcOpus_DecoderInitNew(both), 0);
        ASSERT_EQ(WebRtcOpus_DecoderInitSlave(both), 0);
        ASSERT_EQ(WebRtcOpus_DecoderInitNew(master_only), 0);
        auto decode_all = [&](WebRtcOpusDecInst* inst, bool slave) {
            std::vector<int16_t> pcm;
            for (const auto& p : packets) {
                int16_t out[5760], type = -1;
                const int n = slave ? WebRtcOpus_DecodeSlave(inst, p.data(), int16_t(p.size()), out, &type)
                                    : WebRtcOpus_DecodeNew(inst, p.data(), int16_t(p.size()), out, &type);
                EXPECT_EQ(n, 640);  // 20 ms at 32 kHz
                if (n > 0) pcm.insert(pcm.end(), out, out + n);
            }
            return std::vector<int16_t>(pcm.begin() + 3200, pcm.end());  // past the first 100 ms
        };
        std::vector<int16_t> left, right;
        {
            // master and slave in turns, as a stereo channel decodes each packet
            std::vector<int16_t> l, r;
            for (const auto& p : packets) {
                int16_t out[5760], type = -1;
                int n = WebRtcOpus_DecodeNew(both, p.data(), int16_t(p.size()), out, &type);
                ASSERT_EQ(n, 640);
                l.insert(l.end(), out, out + n);
                n = WebRtcOpus_DecodeSlave(both, p.data(), int16_t(p.size()), out, &type);
                ASSERT_EQ(n, 640);
                r.insert(r.end(), out, out + n);
            }
            left.assign(l.begin() + 3200, l.end());
            right.assign(r.begin() + 3200, r.end());
        }
        EXPECT_EQ(decode_all(master_only, false), left);  // the slave's work leaves the master alone

        const double l_own = tone_power(left, kLeftHz, 32000), l_other = tone_power(left, kRightHz, 32000);
        const double r_own = tone_power(right, kRightHz, 32000), r_other = tone_power(right, kLeftHz, 32000);
        const double heard = 1e5;  // an 8000-peak tone gives about 1.6e7 here, a leak or silence below 1
        EXPECT_EQ(l_own > heard, c.left) << l_own;
        EXPECT_EQ(r_own > heard, c.right) << r_own;
        EXPECT_LT(l_other, heard) << "the right tone leaks into the left channel";
        EXPECT_LT(r_other, heard) << "the left tone leaks into the right channel";

        // The slave resets alone: from the start again it gives what it gave the first time.
        ASSERT_EQ(WebRtcOpus_DecoderInitSlave(both), 0);
        EXPECT_EQ(decode_all(both, true), right);
        int16_t plc[640];
        EXPECT_EQ(WebRtcOpus_DecodePlcSlave(both, plc, 2), 640);
        EXPECT_EQ(WebRtcOpus_DecodePlcMaster(both, plc, 2), 640);
        WebRtcOpus_DecoderFree(both);
        WebRtcOpus_DecoderFree(master_only);
    }

    // A mono instance has no slave; three channels are refused.
    WebRtcOpusDecInst* mono = nullptr;
    ASSERT_EQ(WebRtcOpus_DecoderCreate(&mono, 1), 0);
    const uint8_t silence[] = {0xF8, 0xFF, 0xFE};  // a 20 ms CELT packet
    int16_t out[5760], type = 0, plc[640];
    EXPECT_EQ(WebRtcOpus_DecodeNew(mono, silence, sizeof silence, out, &type), 640);
    EXPECT_EQ(WebRtcOpus_DecodeSlave(mono, silence, sizeof silence, out, &type), -1);
    EXPECT_EQ(WebRtcOpus_DecoderInitSlave(mono), -1);
    EXPECT_EQ(WebRtcOpus_DecodePlcSlave(mono, plc, 1), -1);
    WebRtcOpus_DecoderFree(mono);
    WebRtcOpusDecInst* three = nullptr;
    EXPECT_EQ(WebRtcOpus_DecoderCreate(&three, 3), -1);
}

// RED payloads read back as written; a redundant block that cannot be described is left out.
TEST(RedPayload, RoundTripAndLimits)
{
    const uint8_t prev[] = {1, 2, 3}, cur[] = {4, 5};
    voe::red_block r{83, 320, prev, sizeof prev};
    auto p = voe::red_build(&r, 83, cur, sizeof cur);
    std::vector<voe::red_block> blocks;
    ASSERT_TRUE(voe::red_parse(p.data(), p.size(), &blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].ts_offset, 320u);
    EXPECT_EQ(std::vector<uint8_t>(blocks[0].data, blocks[0].data + blocks[0].len), std::vector<uint8_t>(prev, prev + 3));
    EXPECT_EQ(std::vector<uint8_t>(blocks[1].data, blocks[1].data + blocks[1].len), std::vector<uint8_t>(cur, cur + 2));
    r.ts_offset = 1u << 14;
    EXPECT_EQ(voe::red_build(&r, 83, cur, sizeof cur).size(), 1 + sizeof cur);
    // the channel reads every packet into the same list: a refused payload leaves nothing of the last one
    const uint8_t truncated[] = {0x80 | 83, 0, 0};
    EXPECT_FALSE(voe::red_parse(truncated, sizeof truncated, &blocks));
    EXPECT_TRUE(blocks.empty());
    ASSERT_TRUE(voe::red_parse(p.data(), p.size(), &blocks));
    const uint8_t past_end[] = {0x80 | 83, 0, 0, 9, 83, 1};  // a 9-byte block in a 6-byte payload
    EXPECT_FALSE(voe::red_parse(past_end, sizeof past_end, &blocks));
    EXPECT_TRUE(blocks.empty());
}

// The amplitude of a tone of `hz` in a signal at `rate`, past its first 20 ms, against the 10000 it went in at.
double tone_gain(const std::vector<int16_t>& x, double hz, int rate)
{
    const std::vector<int16_t> tail(x.begin() + rate / 50, x.end());
    return 2 * std::sqrt(tone_power(tail, hz, rate)) / 10000;
}

std::vector<int16_t> tone(double hz, int rate, size_t n)
{
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = int16_t(10000 * std::sin(2 * M_PI * hz * double(i) / rate));
    return x;
}

// What a converter gives for `in` fed in chunks of `chunk` samples (the last one may be shorter).
template <class Converter>
std::vector<int16_t> converted_in_chunks(const std::vector<int16_t>& in, int chunk)
{
    Converter c;
    c.reset();
    std::vector<int16_t> out;
    for (size_t at = 0; at < in.size(); at += size_t(chunk)) {
        const int n = int(std::min(in.size() - at, size_t(chunk)));
        int16_t part[Converter::kMaxIn];
        const int got = c.process(in.data() + at, n, part);
        EXPECT_GE(got, 0);
        out.insert(out.end(), part, part + std::max(got, 0));
    }
    return out;
}

// The receive path's fixed converters pass speech's band whole, keep the band their output rate cannot hold
// out (no aliases), and give the same samples whatever the packet sizes they are fed.
TEST(VoiceResamplers, PassTheSpeechBandAndStopWhatWouldAlias)
{
    struct Case {
        int from;  // 48 kHz to 32 or 32 kHz to 16
        double hz;
        double min_gain, max_gain;
    } cases[] = {{48000, 300, 0.98, 1.02},  {48000, 1000, 0.98, 1.02},  {48000, 7000, 0.95, 1.02},
                 {48000, 8000, 0.93, 1.0},  {32000, 300, 0.98, 1.02},   {32000, 1000, 0.98, 1.02},
                 {32000, 6000, 0.98, 1.02}, {32000, 10000, 0.0, 0.01}, {32000, 12000, 0.0, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " Hz at " + std::to_string(c.hz));
        const std::vector<int16_t> in = tone(c.hz, c.from, size_t(c.from) / 5);  // 200 ms in 20 ms packets
        const bool from48 = c.from == 48000;
        const std::vector<int16_t> out = from48 ? converted_in_chunks<voe::resampler_48_to_32>(in, 960)
                                                : converted_in_chunks<voe::halfband_32_to_16>(in, 640);
        const int out_rate = from48 ? 32000 : 16000;
        ASSERT_EQ(out.size(), size_t(out_rate) / 5);
        // above half the output rate the tone would come back mirrored: measured where its alias falls
        const double g = tone_gain(out, c.hz > out_rate / 2 ? out_rate - c.hz : c.hz, out_rate);
        EXPECT_GE(g, c.min_gain);
        EXPECT_LE(g, c.max_gain);
    }

    // Fed in packets of every size (odd ones too for the half-band filter), each gives what it gives fed whole.
    std::vector<int16_t> speechlike(5760);
    for (size_t i = 0; i < speechlike.size(); ++i)
        speechlike[i] = int16_t(6000 * std::sin(0.05 * double(i)) + 3000 * std::sin(0.31 * double(i) + 1));
    const auto whole48 = converted_in_chunks<voe::resampler_48_to_32>(speechlike, 5760);
    const auto whole32 = converted_in_chunks<voe::halfband_32_to_16>(speechlike, 5760);
    EXPECT_EQ(whole48.size(), 3840u);
    EXPECT_EQ(whole32.size(), 2880u);
    for (int chunk : {3, 120, 480, 960, 2880})
        EXPECT_EQ(converted_in_chunks<voe::resampler_48_to_32>(speechlike, chunk), whole48) << "48 kHz chunks of " << chunk;
    for (int chunk : {1, 7, 160, 320, 641})
        EXPECT_EQ(converted_in_chunks<voe::halfband_32_to_16>(speechlike, chunk), whole32) << "32 kHz chunks of " << chunk;
    voe::resampler_48_to_32 r;
    r.reset();
    int16_t out[8];
    EXPECT_EQ(r.process(speechlike.data(), 10, out), -1);  // not whole 3:2 steps
}

} // namespace

namespace {

// Carries one engine's packets straight into the other's channel, dropping every twentieth RTP packet (5 %),
// or, with late_by, holding it back until late_by more packets have gone (a path that delays, not loses).
class LossyLink final : public me::Transport {
public:
    LossyLink(MediaEngine* to, int channel, unsigned late_by = 0) : to_(to), channel_(channel), late_by_(late_by) {}
    int SendPacket(int, const void* data, size_t len) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (++count_ % 20 == 0) {
            ++dropped_;
            if (late_by_) held_.push_back({count_ + late_by_, std::vector<uint8_t>(bytes, bytes + len)});
            return int(len);  // lost or held on the way
        }
        to_->VOE_ReceivedRTPPacket(channel_, data, len);
        while (!held_.empty() && held_.front().first <= count_) {
            to_->VOE_ReceivedRTPPacket(channel_, held_.front().second.data(), held_.front().second.size());
            held_.pop_front();
        }
        return int(len);
    }
    int SendRTCPPacket(int, const void* data, size_t len) override
    {
        to_->VOE_ReceivedRTCPPacket(channel_, data, len);
        return int(len);
    }

    unsigned dropped() const { return dropped_; }

private:
    MediaEngine* to_;
    int channel_;
    unsigned count_ = 0;
    unsigned late_by_;
    std::deque<std::pair<unsigned, std::vector<uint8_t>>> held_;  // packets held back, with the count they go at
    std::atomic<unsigned> dropped_{0};
};

struct LossResult {
    double correlation = 0;
    unsigned concealed = 0, late = 0, recovered = 0, too_late = 0, dropped = 0;
};

LossResult speech_over_lossy_link(bool red, unsigned late_by = 0)
{
    temp_dir dir;
    const std::string speech = oltest::sourcePath("tests/engine/voice/data/speech.wav");
    MediaEngineImpl a(file_options(speech, "")), b(file_options("", dir.file("heard.wav")));
    EXPECT_EQ(a.VOE_Init(), 0);
    EXPECT_EQ(b.VOE_Init(), 0);
    int ca = a.VOE_CreateChannel(), cb = b.VOE_CreateChannel();
    LossyLink ab(&b, cb, late_by), ba(&a, ca, late_by);
    a.VOE_RegisterExternalTransport(ca, ab);
    b.VOE_RegisterExternalTransport(cb, ba);
    a.VOE_SetProtectionFEC(ca, red);
    EXPECT_EQ(b.VOE_Connect(cb), 0);
    EXPECT_EQ(a.VOE_Connect(ca), 0);
    EXPECT_TRUE(oltest::waitUntil([&] {
        me::RtcpStatistics s;
        b.VOE_GetRTCPStatistics(cb, s);
        return s.packetsReceived >= 170;  // 3.6 s of 20 ms packets, less the lost ones
    }, 30000));
    a.VOE_DeRegisterExternalTransport(ca);
    b.VOE_DeRegisterExternalTransport(cb);
    LossResult r;
    r.dropped = ab.dropped();
    r.concealed = b.ChannelCounters(cb)->concealed_frames;
    r.late = b.ChannelCounters(cb)->late_frames;
    r.recovered = b.ChannelCounters(cb)->recovered_by_red;
    r.too_late = b.ChannelCounters(cb)->red_too_late;
    b.VOE_Disconnect(cb);
    a.VOE_Disconnect(ca);
    r.correlation = align_following(read_wav(speech), read_wav(dir.file("heard.wav"))).correlation;
    for (auto* e : {&a, &b}) e->VOE_Terminate();
    return r;
}

// The speech measure follows a playout delay that moves: the same speech heard 120 ms late, then after a
// 400 ms stall 520 ms late, still matches whole, where one alignment matches only the longer part; so does
// speech whose delay grows by a frame or two four times (a jitter buffer learning the path's jitter). Following
// does not hide a sound that is wrong throughout: speech played a quarter too slow (a clock-rate fault)
// stays under the lossy path's bound.
TEST(SpeechMeasure, FollowsAPlayoutDelayThatMovesAfterAStall)
{
    const auto speech = read_wav(oltest::sourcePath("tests/engine/voice/data/speech.wav"));
    ASSERT_GT(speech.size(), size_t(16000 * 2));
    const size_t stall_at = 16000 * 3 / 2;
    std::vector<int16_t> heard(16 * 120, 0);
    heard.insert(heard.end(), speech.begin(), speech.begin() + long(stall_at));
    heard.insert(heard.end(), 16 * 400, 0);
    heard.insert(heard.end(), speech.begin() + long(stall_at), speech.end());
    const alignment once = align(speech, heard), following = align_following(speech, heard);
    RecordProperty("one_alignment", std::to_string(once.correlation));
    RecordProperty("following", std::to_string(following.correlation));
    EXPECT_LT(once.correlation, 0.7);
    EXPECT_GE(following.correlation, 0.95);
    EXPECT_EQ(following.delay_blocks, once.delay_blocks);

    // an adaptive jitter buffer that grows its delay a frame or two at a time, four times within the speech
    std::vector<int16_t> stepped(16 * 90, 0);
    size_t from = 0;
    for (auto [at, ms] : {std::pair{16000 * 3 / 4, 20}, {16000 * 5 / 4, 10}, {16000 * 7 / 4, 10}, {16000 * 9 / 4, 20}}) {
        stepped.insert(stepped.end(), speech.begin() + long(from), speech.begin() + long(at));
        stepped.insert(stepped.end(), size_t(16 * ms), 0);
        from = size_t(at);
    }
    stepped.insert(stepped.end(), speech.begin() + long(from), speech.end());
    const double steps = align_following(speech, stepped).correlation;
    RecordProperty("frame_steps", std::to_string(steps));
    EXPECT_GE(steps, 0.95);

    const auto slow = audiodev::wav_resample(speech, 100, 125);
    const double wrong = align_following(speech, slow).correlation;
    RecordProperty("quarter_too_slow", std::to_string(wrong));
    EXPECT_LT(wrong, 0.7);
}

// With 5 % of the packets lost, RED brings the lost ones back and the speech stays recognisable; without
// it every loss is concealed.
TEST(VoiceLoss, RedRecoversWhatConcealmentOnlyPapersOver)
{
    LossResult with = speech_over_lossy_link(true);
    LossResult without = speech_over_lossy_link(false);
    RecordProperty("correlation_red", std::to_string(with.correlation));
    RecordProperty("correlation_no_red", std::to_string(without.correlation));
    EXPECT_GE(with.correlation, 0.7);
    ASSERT_GE(with.dropped, 8u);  // one in twenty of about 180 packets
    RecordProperty("red_too_late", std::to_string(with.too_late));
    // every lost packet but perhaps the last (no packet after it) comes again in the next one's redundancy;
    // the path is smooth, so the first copies come after their frames were concealed, and from then on the
    // buffer waits for them
    EXPECT_GE(with.recovered + with.too_late + 1, with.dropped);
    EXPECT_LE(with.too_late, 3u) << "the buffer never learnt to wait for the redundancy";
    EXPECT_GE(with.recovered + 4, with.dropped);
    EXPECT_LT(with.concealed, without.concealed);
    EXPECT_EQ(without.recovered, 0u);
    // without RED each lost packet is made up by concealment (late packets under load add more)
    EXPECT_GE(without.concealed, without.dropped);
    EXPECT_GE(without.concealed - without.late, without.dropped) << "lost packets counted as late";
}

// A packet held back for ten packets' time (200 ms, past the buffer's wait) misses its turn: its frames are
// concealed, and when it comes they count as late, not as lost; nothing else on the smooth path is concealed.
TEST(VoiceLoss, PacketsThatComeTooLateAreConcealedButNotLost)
{
    LossResult r = speech_over_lossy_link(false, 10);
    RecordProperty("concealed", std::to_string(r.concealed));
    RecordProperty("late", std::to_string(r.late));
    ASSERT_GE(r.dropped, 8u);  // held back
    EXPECT_GE(r.concealed, r.dropped) << "the late packets' frames were not concealed";
    EXPECT_GE(r.late, r.dropped) << "frames of late packets counted as lost";
    // the last packets held back may never have come before the link was cut
    EXPECT_LE(r.concealed - r.late, 4u) << "late packets counted as lost";
}

} // namespace
