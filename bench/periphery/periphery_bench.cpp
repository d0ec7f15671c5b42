// Voice-message recording, per second of audio (two half-second buffers of a 440 Hz tone), side by side with
// the anchor in the same run:
//   Record/Recorder  AMRRecorder fed by the scripted input: raise, encode at 4.75 kbit/s, append and flush to a
//                    file (one recording of 10 seconds per iteration);
//   Record/RawEncode the same samples through Encoder_Interface_Encode into memory, 50 frames per second.
// Sticker packages, per unpacking of one package (40 stickers of a description, a 24 KB sheet and an icon):
//   Unpack/Checked   OLUnpackSurprisePackage (names checked, links skipped, bytes counted);
//   Unpack/Plain     plain minizip extraction of the same archive (each entry read and written at its name).
// After the run: "ratio record" (recorder CPU time / raw encode CPU time) and "ratio unpack" (checked / plain).
#include "Media/AMRRecorder.h"
#include "Utils/OLSurprisePackage.h"
#include "audio_standins.h"
#include "support/core_main.h"

#include <QDir>
#include <QFileInfo>
#include <unzip.h>
#include <zip.h>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int kSeconds = 10;
const QTemporaryDir* g_dir = nullptr;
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

// The package both unpackers read: compressible pictures, as sprite sheets are.
QString packagePath()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("package.zip"));
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    std::string sheet(24 * 1024, '\0');
    for (size_t i = 0; i < sheet.size(); ++i)
        sheet[i] = char((i * 7 / 64) & 0x3f);
    for (int n = 0; n < 40; ++n) {
        const std::string code = "s" + std::to_string(n);
        for (const auto& [name, data] : {std::pair<std::string, std::string>{code + "/config.xml", "<stage><pic>pic.png</pic></stage>"},
                                         {code + "/pic.png", sheet}, {code + "/logo.png", sheet.substr(0, 2048)}}) {
            zip_fileinfo info{};
            zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zf, data.data(), unsigned(data.size()));
            zipCloseFileInZip(zf);
        }
    }
    zipClose(zf, nullptr);
    return path;
}

// Plain extraction as minizip's own example does it: every entry read and written at its name.
void plainUnpack(const QString& zipPath, const QString& folder)
{
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    std::vector<char> buffer(64 * 1024);
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        const QString target = folder + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        unzOpenCurrentFile(zip);
        FILE* out = std::fopen(QFile::encodeName(target).constData(), "wb");
        for (int n; (n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0;)
            std::fwrite(buffer.data(), 1, size_t(n), out);
        std::fclose(out);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
}

void Unpack_Checked(benchmark::State& state)
{
    const QString zip = packagePath(), folder = g_dir->filePath(QStringLiteral("checked"));
    for (auto _ : state) {
        const double start = cpuNow();
        const OLUnpackReport report = OLUnpackSurprisePackage(zip, folder);
        g_runs["checked"].first += cpuNow() - start;
        g_runs["checked"].second += 1;
        if (report.result != OLUnpackResult::Ok || report.written != 120)
            state.SkipWithError("unpacking failed");
    }
}

void Unpack_Plain(benchmark::State& state)
{
    const QString zip = packagePath(), folder = g_dir->filePath(QStringLiteral("plain"));
    for (auto _ : state) {
        const double start = cpuNow();
        plainUnpack(zip, folder);
        g_runs["plain"].first += cpuNow() - start;
        g_runs["plain"].second += 1;
    }
}

} // namespace

BENCHMARK(Unpack_Plain)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Unpack_Checked)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Record_RawEncode)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Record_Recorder)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return olbench::runInTemporaryDir(
        argc, argv, [](const QTemporaryDir& dir) { g_dir = &dir; },
        [] {
            std::printf("ratio record = %.3f (recorder %.3f ms, raw encode %.3f ms CPU per audio second)\n",
                        perRun("recorder") / perRun("raw"), perRun("recorder") * 1000 / kSeconds, perRun("raw") * 1000 / kSeconds);
            std::printf("ratio unpack = %.3f (checked %.3f ms, plain minizip %.3f ms CPU per package)\n",
                        perRun("checked") / perRun("plain"), perRun("checked") * 1000, perRun("plain") * 1000);
        });
}
