// Voice figures, each beside its anchor from the same run:
//   mouth_to_ear_ms M anchor A: speech played into one media engine's file device (real time) until it is
//     written out by the other's, over their UDP voice channel transports on loopback; the anchor sends the
//     same speech through bare Opus encode -> UDP -> decode with a fixed 20 ms playout buffer and the same
//     10 ms device period.
//   cpu_per_call_ratio R: process CPU of a two-way call (both engines, both directions, audio processing
//     included) per second of audio, against bare Opus encode and decode of the same audio in both
//     directions. The engines are initialised before the clock starts, as a process does once before its
//     first call; the call's channels, their start and their stop are counted. Five rounds (the environment
//     variable OL_BENCH_VOICE_ROUNDS sets another number, 1 to 15), call and anchor in turns; the median
//     round is printed with every round's ratio.
//   cpu_per_call_ratio_paced P: the same call CPU against the same bare Opus work run as the call runs it, on
//     two threads (one per direction), each woken by its own 10 ms clock as the call's two device clocks are,
//     so that the anchor pays for its wakes too; measured in the same rounds, in turns with the call and the
//     tight-loop anchor, the median round's ratio printed with every round's.
//   cpu_parts: for reading the ratio on a given machine, what parts of the call cost alone per second of
//     audio, measured in the same run: the anchor (the Opus work), the two engines' audio processing
//     (echo control, noise suppression and gain control, as a call sets them, on the
//     speech both ways), the two device clocks (bare 10 ms sleep loops, no work), and the
//     rest of the call (RTP, RED, jitter buffers, resampling, sockets and their threads, and what the codec
//     and the audio processing cost more inside a running call than alone in a tight loop).
//   call_wakes_per_s: how often the call's threads (both engines' audio and socket threads) went to sleep
//     and woke again, per second of audio, in the median round: on a virtual machine each wake costs tens
//     of microseconds of CPU, so this explains much of a machine's device_clocks and rest.
//   instructions_per_call_ratio I (only under callgrind): instructions of one call per second of audio
//     against those of the tight-loop anchor, each counted alone between two of callgrind's dumps, so the
//     figure does not move with the machine's load or the price of a wake. Under valgrind only this figure
//     is measured (one call, one anchor); the CPU figures would mean nothing there.
// Run in the release preset: build/release/bench/voice/bench_voice
// Instructions: cd to an empty folder, then
//   valgrind --tool=callgrind build/release/bench/voice/bench_voice
// (the dumps are read back from the folder under their default names, callgrind.out.PID.N).
#include "support/callgrind_dumps.h"
#include "clone_paths.h"
#include "voice_loopback.h"

#include <mediaengine/opus_adapter.h>
#include <pjlib/log.h>
#include <pjmedia-audiodev/audiodev.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <sys/resource.h>
#include <memory>
#include <opus/opus.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <vector>

using namespace voicetest;

namespace {

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How often the process's threads went to sleep (and so woke again) so far: each wake has a price of its
// own. Preemptions by other processes are not counted.
long sleeps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// Both engines send the speech to each other; returns the delay (ms) at which B's output matches A's input
// and the CPU seconds spent per second of audio.
void engines(const std::vector<int16_t>& speech, const std::string& speech_path, double* delay_ms, double* cpu_per_s,
             double* wakes_per_s)
{
    temp_dir dir;
    loopback lb;
    double audio_s = double(speech.size()) / 16000 + 0.5;
    if (!lb.init(file_options(speech_path, ""), file_options(speech_path, dir.file("heard.wav")))) {
        std::fprintf(stderr, "bench_voice: the engines did not start\n");
        return;
    }
    double cpu0 = cpu_seconds();
    const long sleeps0 = sleeps();
    CALLGRIND_ZERO_STATS;  // under callgrind: the call's instructions from here (no-ops otherwise)
    if (!lb.connect(83, [](side& a, side& b) {
            for (side* s : {&a, &b}) {  // as a call sets them up
                s->engine->VOE_SetEcStatus(true, webrtc::kEcAecm);
                s->engine->VOE_SetAgcStatus(true, webrtc::kAgcDefault);
                s->engine->VOE_SetNsStatus(true, webrtc::kNsVeryHighSuppression);
            }
        })) {
        std::fprintf(stderr, "bench_voice: the call did not start\n");
        return;
    }
    // The devices run in real time: sleep through the speech, then look every 20 ms until the last packets
    // are in. Polling every millisecond, as a test's wait does, cost this thread more than a third of the
    // call's own CPU.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(audio_s * 1000) - 200));
    const unsigned want = unsigned(audio_s * 1000 / 20);
    oltest::pumpUntil([&] { return lb.b.stats().packetsReceived >= want; },
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, 30000);
    lb.b.engine->VOE_Disconnect(lb.b.channel);
    lb.a.engine->VOE_Disconnect(lb.a.channel);
    CALLGRIND_DUMP_STATS_AT("voice_call");
    *cpu_per_s = (cpu_seconds() - cpu0) / audio_s;
    *wakes_per_s = double(sleeps() - sleeps0) / audio_s;
    *delay_ms = double(align(speech, read_wav(dir.file("heard.wav"))).delay_blocks) * 10;
}

// The anchor path: 10 ms capture ticks, Opus 20 ms packets over a loopback UDP socket, decode, playout
// starting 20 ms after the first packet arrived, one 10 ms frame per tick.
double anchor_delay(const std::vector<int16_t>& speech)
{
    int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0), tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t al = sizeof a;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &al);
    int err = 0;
    OpusEncoder* enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
    OpusDecoder* dec = opus_decoder_create(16000, 1, &err);
    std::vector<int16_t> out, pending;
    std::deque<int16_t> playout;
    int playing_at_tick = -1;
    auto next = std::chrono::steady_clock::now();
    size_t ticks = speech.size() / 160 + 50;
    for (size_t t = 0; t < ticks; ++t) {
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        for (size_t i = 0; i < 160; ++i) pending.push_back(t * 160 + i < speech.size() ? speech[t * 160 + i] : 0);
        if (pending.size() >= 320) {
            uint8_t pkt[1500];
            int n = opus_encode(enc, pending.data(), 320, pkt, sizeof pkt);
            pending.erase(pending.begin(), pending.begin() + 320);
            if (n > 0) ::sendto(tx, pkt, size_t(n), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        uint8_t buf[1500];
        for (ssize_t n; (n = ::recv(rx, buf, sizeof buf, 0)) > 0;) {
            int16_t pcm[960];
            int got = opus_decode(dec, buf, int(n), pcm, 960, 0);
            playout.insert(playout.end(), pcm, pcm + std::max(got, 0));
            if (playing_at_tick < 0) playing_at_tick = int(t) + 2;  // the fixed 20 ms buffer
        }
        for (int i = 0; i < 160; ++i) {
            int16_t v = 0;
            if (playing_at_tick >= 0 && int(t) >= playing_at_tick && !playout.empty()) {
                v = playout.front();
                playout.pop_front();
            }
            out.push_back(v);
        }
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
    ::close(rx);
    ::close(tx);
    return double(align(speech, out).delay_blocks) * 10;
}

// One direction of the anchor's bare Opus work: 20 ms of 16 kHz speech encoded, then decoded at 48 kHz.
class opus_direction {
public:
    opus_direction()
    {
        WebRtcOpus_EncoderCreate(&enc_, 1, 16000);
        WebRtcOpus_SetBitRate(enc_, 32000);
        dec_ = opus_decoder_create(48000, 1, nullptr);
    }
    ~opus_direction()
    {
        WebRtcOpus_EncoderFree(enc_);
        opus_decoder_destroy(dec_);
    }
    opus_direction(const opus_direction&) = delete;
    opus_direction& operator=(const opus_direction&) = delete;
    // Encodes and decodes 320 samples; returns the samples decoded.
    long packet(const int16_t* pcm320)
    {
        uint8_t pkt[1500];
        int16_t pcm[960];
        const int n = WebRtcOpus_Encode(enc_, pcm320, 320, sizeof pkt, pkt);
        return n > 0 ? opus_decode(dec_, pkt, n, pcm, 960, 0) : 0;
    }

private:
    WebRtcOpusEncInst* enc_ = nullptr;
    OpusDecoder* dec_ = nullptr;
};

// CPU of bare Opus 16 kHz encode and decode of the audio, both directions, per second of audio.
double anchor_cpu(const std::vector<int16_t>& speech)
{
    double audio_s = double(speech.size()) / 16000;
    double cpu0 = cpu_seconds();
    long decoded = 0;
    for (int direction = 0; direction < 2; ++direction) {
        opus_direction opus;
        for (size_t i = 0; i + 320 <= speech.size(); i += 320) decoded += opus.packet(speech.data() + i);
    }
    if (decoded <= 0) std::fprintf(stderr, "bench_voice: the anchor decoded nothing\n");
    return (cpu_seconds() - cpu0) / audio_s;
}

// The same Opus work paced as a call paces it: two threads, one per direction as each engine has its own
// device clock, each woken every 10 ms by its own clock and encoding and decoding a packet every second
// wake. Process CPU per second of audio: the Opus work plus what the wakes cost on this machine.
double paced_anchor_cpu(const std::vector<int16_t>& speech)
{
    const double audio_s = double(speech.size()) / 16000;
    const double cpu0 = cpu_seconds();
    std::atomic<long> decoded{0};
    auto direction = [&] {
        opus_direction opus;
        auto next = std::chrono::steady_clock::now();
        long mine = 0;
        for (size_t tick = 1; tick * 160 <= speech.size(); ++tick) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            if (tick % 2 == 0) mine += opus.packet(speech.data() + (tick - 2) * 160);
        }
        decoded += mine;
    };
    std::thread a(direction), b(direction);
    a.join();
    b.join();
    if (decoded <= 0) std::fprintf(stderr, "bench_voice: the paced anchor decoded nothing\n");
    return (cpu_seconds() - cpu0) / audio_s;
}

// CPU per second of audio of the two engines' audio processing alone, set up as a call sets it (echo
// control for a loudspeaker, noise suppression very high, adaptive digital gain control), each engine processing the speech as its capture and as the far end's playout.
double apm_cpu(const std::vector<int16_t>& speech)
{
    constexpr int kFrame = audiodev::kFrameSamples;
    double audio_s = double(speech.size()) / 16000;
    double cpu0 = cpu_seconds();
    for (int engine = 0; engine < 2; ++engine) {
        webrtc::Config config;
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
        apm->high_pass_filter()->Enable(true);
        apm->echo_control_mobile()->Enable(true);
        apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        apm->gain_control()->Enable(true);
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh);
        apm->noise_suppression()->Enable(true);
        webrtc::AudioFrame frame;
        for (size_t i = 0; i + kFrame <= speech.size(); i += kFrame) {
            frame.UpdateFrame(0, 0, speech.data() + i, kFrame, 16000, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
            apm->AnalyzeReverseStream(&frame);
            frame.UpdateFrame(0, 0, speech.data() + i, kFrame, 16000, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
            apm->set_stream_delay_ms(0);
            apm->ProcessStream(&frame);
        }
    }
    return (cpu_seconds() - cpu0) / audio_s;
}

// CPU per second of one thread waking every 10 ms and doing nothing else, as a device clock does: what
// each of the call's two audio threads pays for its wakes alone on this machine.
double clock_cpu()
{
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

// Under callgrind: one call and one tight-loop anchor, each counted alone; prints their instructions per second
// of audio and the ratio.
int instruction_figures(const std::vector<int16_t>& speech, const std::string& path)
{
    double delay = 0, cpu = 0, wakes = 0;
    engines(speech, path, &delay, &cpu, &wakes);
    CALLGRIND_ZERO_STATS;
    anchor_cpu(speech);
    CALLGRIND_DUMP_STATS_AT("voice_anchor");
    const double call = olbench::dumpedInstructions("voice_call") / (double(speech.size()) / 16000 + 0.5);
    const double anchor = olbench::dumpedInstructions("voice_anchor") / (double(speech.size()) / 16000);
    if (call <= 0 || anchor <= 0) {
        std::fprintf(stderr, "bench_voice: no callgrind dumps of this process in the current folder\n");
        return 1;
    }
    std::printf("instructions_per_call_ratio %.2f (call %.0f per s of audio, anchor %.0f per s)\n", call / anchor, call,
                anchor);
    return 0;
}

} // namespace

int main()
{
    pj_log_set_level(1);
    const std::string path = oltest::sourcePath("tests/engine/voice/data/speech.wav");
    auto speech = read_wav(path);
    if (speech.empty()) {
        std::fprintf(stderr, "bench_voice: no speech at %s\n", path.c_str());
        return 1;
    }
    if (RUNNING_ON_VALGRIND) return instruction_figures(speech, path);
    // A loaded machine swings a single call's CPU by a third: the call and its anchor are measured in turns,
    // and the round with the median ratio is printed, with every round's ratio beside it.
    struct round {
        double delay = 0, cpu_call = 0, cpu_anchor = 0, cpu_paced = 0, wakes = 0;
        double ratio() const { return cpu_anchor > 0 ? cpu_call / cpu_anchor : 0; }
        double paced_ratio() const { return cpu_paced > 0 ? cpu_call / cpu_paced : 0; }
    };
    const char* rounds_env = std::getenv("OL_BENCH_VOICE_ROUNDS");
    std::vector<round> rounds(size_t(std::clamp(rounds_env ? std::atoi(rounds_env) : 5, 1, 15)));
    double apm = 0;
    for (round& r : rounds) {
        engines(speech, path, &r.delay, &r.cpu_call, &r.wakes);
        // the anchor's encode and decode are short: repeat them so the CPU clock resolves them
        for (int i = 0; i < 5; ++i) r.cpu_anchor += anchor_cpu(speech) / 5;
        r.cpu_paced = paced_anchor_cpu(speech);
        apm += apm_cpu(speech) / double(rounds.size());
    }
    const double anchor = anchor_delay(speech);
    std::vector<double> delays;
    for (const round& r : rounds) delays.push_back(r.delay);
    std::sort(delays.begin(), delays.end());
    std::vector<round> by_ratio = rounds;
    std::sort(by_ratio.begin(), by_ratio.end(), [](const round& x, const round& y) { return x.ratio() < y.ratio(); });
    const round& median = by_ratio[by_ratio.size() / 2];
    std::vector<round> by_paced = rounds;
    std::sort(by_paced.begin(), by_paced.end(),
              [](const round& x, const round& y) { return x.paced_ratio() < y.paced_ratio(); });
    const round& median_paced = by_paced[by_paced.size() / 2];
    std::string all, all_paced;
    for (const round& r : rounds) {
        all += (all.empty() ? "" : " ") + std::to_string(r.ratio()).substr(0, 4);
        all_paced += (all_paced.empty() ? "" : " ") + std::to_string(r.paced_ratio()).substr(0, 4);
    }
    std::printf("mouth_to_ear_ms %.0f anchor %.0f\n", delays[delays.size() / 2], anchor);
    const double clocks = 2 * clock_cpu();
    std::printf("cpu_per_call_ratio %.2f (call %.4f s/s, anchor %.4f s/s; rounds %s)\n", median.ratio(), median.cpu_call,
                median.cpu_anchor, all.c_str());
    std::printf("cpu_per_call_ratio_paced %.2f (call %.4f s/s, paced anchor %.4f s/s; rounds %s)\n",
                median_paced.paced_ratio(), median_paced.cpu_call, median_paced.cpu_paced, all_paced.c_str());
    const double a = median.cpu_anchor;
    if (a > 0)
        std::printf("cpu_parts (ratio points) opus %.2f audio_processing %.2f device_clocks %.2f rest %.2f\n", 1.0,
                    apm / a, clocks / a, (median.cpu_call - a - apm - clocks) / a);
    std::printf("call_wakes_per_s %.0f\n", median.wakes);
    return 0;
}
