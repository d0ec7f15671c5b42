// Voice-message recording, per second of audio (two half-second buffers of a 440 Hz tone), side by side with
// the anchor in the same run:
//   Record/Recorder  AMRRecorder fed by the scripted input: raise, encode at 4.75 kbit/s, append and flush to a
//                    file (one recording of 10 seconds per iteration);
//   Record/RawEncode the same samples through Encoder_Interface_Encode into memory, 50 frames per second.
// After the run: "ratio record" (recorder CPU time / raw encode CPU time).
#include "Media/AMRRecorder.h"
#include "audio_standins.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int kSeconds = 10;
QTemporaryDir* g_dir = nullptr;
std::map<std::string, std::pair<double, long>> g_runs; // CPU seconds and recordings, by name

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double perRun(const char* name) { return g_runs[name].first / double(std::max(1L, g_runs[name].second)); }

const std::vector<int16_t>& samples()
{
    static const std::vector<int16_t> s = oltest::tone(440, 6000, size_t(kSeconds) * 8000);
    return s;
}

void Record_Recorder(benchmark::State& state)
{
    const QString path = g_dir->filePath(QStringLiteral("bench.amr"));
    for (auto _ : state) {
        auto input = std::make_unique<oltest::ScriptedAudioInput>(samples());
        oltest::ScriptedAudioInput* mic = input.get();
        AMRRecorder recorder(nullptr, std::move(input));
        const double start = cpuNow();
        recorder.startRecord(path);
        for (int i = 0; i < kSeconds * 2; ++i)
            mic->feed();
        recorder.stopRecord();
        g_runs["recorder"].first += cpuNow() - start;
        g_runs["recorder"].second += 1;
    }
}

void Record_RawEncode(benchmark::State& state)
{
    void* encoder = Encoder_Interface_init(0);
    std::vector<unsigned char> out(size_t(kSeconds) * 50 * 32);
    for (auto _ : state) {
        const double start = cpuNow();
        size_t at = 0;
        int16_t frame[160];
        for (size_t f = 0; f + 160 <= samples().size(); f += 160) {
            for (int i = 0; i < 160; ++i)
                frame[i] = AMRRecorder::amplify(samples()[f + size_t(i)]);
            at += size_t(Encoder_Interface_Encode(encoder, MR475, frame, out.data() + at, 0));
        }
        benchmark::DoNotOptimize(at);
        g_runs["raw"].first += cpuNow() - start;
        g_runs["raw"].second += 1;
    }
    Encoder_Interface_exit(encoder);
}

} // namespace

BENCHMARK(Record_RawEncode)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Record_Recorder)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("ratio record = %.3f (recorder %.3f ms, raw encode %.3f ms CPU per audio second)\n",
                perRun("recorder") / perRun("raw"), perRun("recorder") * 1000 / kSeconds, perRun("raw") * 1000 / kSeconds);
    benchmark::Shutdown();
    return 0;
}
