// What a call's voice stream pays to make its coders, beside libopus's own constructors in the same run:
//   BM_AdapterCoders: one encoder (48 kHz mono, the adapter's settings) and one decoder made through the
//     adapter and freed, as a stream's start and end make and free them.
//   BM_LibopusCoders (anchor): the same two made with opus_encoder_create and opus_decoder_create and the same
//     settings, then destroyed.
// The run ends with both times and their ratio. Run a release build: build/release/bench/voice/bench_voice_coders
#include <mediaengine/opus_adapter.h>

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cstdio>
#include <vector>

namespace {

double g_adapter_ns = 0, g_libopus_ns = 0;

void BM_AdapterCoders(benchmark::State& state)
{
    for (auto _ : state) {
        WebRtcOpusEncInst* enc = nullptr;
        WebRtcOpusDecInst* dec = nullptr;
        if (WebRtcOpus_EncoderCreate(&enc, 1, 48000) != 0 || WebRtcOpus_DecoderCreate(&dec, 1) != 0 ||
            WebRtcOpus_DecoderInitNew(dec) != 0) {
            state.SkipWithError("no coder");
            return;
        }
        WebRtcOpus_SetBitRate(enc, 32000);
        benchmark::DoNotOptimize(enc);
        benchmark::DoNotOptimize(dec);
        WebRtcOpus_EncoderFree(enc);
        WebRtcOpus_DecoderFree(dec);
    }
}

void BM_LibopusCoders(benchmark::State& state)
{
    for (auto _ : state) {
        int err = OPUS_OK;
        OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
        OpusDecoder* dec = err == OPUS_OK ? opus_decoder_create(48000, 1, &err) : nullptr;
        if (!enc || !dec) {
            state.SkipWithError("no coder");
            return;
        }
        opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
        opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(30));
        opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
        benchmark::DoNotOptimize(enc);
        benchmark::DoNotOptimize(dec);
        opus_encoder_destroy(enc);
        opus_decoder_destroy(dec);
    }
}

// Keeps each benchmark's real time per iteration for the closing line.
class Keeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1000.0 : 1.0);
            if (r.benchmark_name().rfind("BM_AdapterCoders", 0) == 0)
                g_adapter_ns = ns;
            else if (r.benchmark_name().rfind("BM_LibopusCoders", 0) == 0)
                g_libopus_ns = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

BENCHMARK(BM_AdapterCoders)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LibopusCoders)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    if (g_adapter_ns > 0 && g_libopus_ns > 0)
        std::printf("voice coders made and freed: adapter %.0f ns, libopus's own %.0f ns, ratio %.3f\n", g_adapter_ns,
                    g_libopus_ns, g_adapter_ns / g_libopus_ns);
    benchmark::Shutdown();
    return 0;
}
