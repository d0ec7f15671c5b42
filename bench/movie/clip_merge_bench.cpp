// The merge of a clip recorded in three segments beside its anchor, in every iteration of one run: three 4 s
// segments of the capture stand-in's test movie (640 x 480 at 30 a second, H.264 and a tone) joined by
// OLMergeMovieSegments into the 480 x 480 square (decode, turn, scale and cut, x264, AAC, fast start), against
// OLExportMovieMp4 of one 12 s recording of the same test movie (the video message's export to its byte budget).
// "ratio" is the merge's time over the export's; counters also give both times and the merged length.
#include "movie/OLMovieExport.h"
#include "movie/OLMovieMerge.h"
#include "movie/OLTestMovie.h"

#include "support/gui_main.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

QString testMovie(const QTemporaryDir& dir, const QString& name, double seconds)
{
    OLTestMovieSpec spec;
    spec.seconds = seconds;
    const QString path = dir.filePath(name);
    OLWriteTestMovie(path, spec);
    return path;
}

void ClipMerge(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList segments{testMovie(dir, "s1.mov", 4), testMovie(dir, "s2.mov", 4), testMovie(dir, "s3.mov", 4)};
    const QString whole = testMovie(dir, "whole.mov", 12);
    double merge = 0, anchor = 0, merged = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const OLMovieMergeResult m = OLMergeMovieSegments(segments, dir.filePath("merged.mp4"), 12.0);
        merge += since(start);
        if (!m.ok)
            state.SkipWithError(m.error.toUtf8().constData());
        merged = m.seconds;
        start = Clock::now();
        const OLMovieExportResult e = OLExportMovieMp4(whole, dir.filePath("export.mp4"));
        anchor += since(start);
        if (!e.ok)
            state.SkipWithError(e.error.toUtf8().constData());
    }
    state.counters["ratio"] = merge / anchor;
    state.counters["merge_ms"] = merge * 1000 / double(state.iterations());
    state.counters["anchor_ms"] = anchor * 1000 / double(state.iterations());
    state.counters["merged_s"] = merged;
}
BENCHMARK(ClipMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreenGui(argc, argv);
    return 0;
}
