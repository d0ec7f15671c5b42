// The export of a recorded video message beside its anchor, in one run, for recordings of 2, 7 and 12 seconds
// (the capture stand-in's test movie: 640 x 480 at 30 a second, H.264 and a tone):
//   Export/S       OLExportMovieMp4 to the 614,400-byte budget (decode, scale to 480 x 360, x264 at the rate
//                  from the duration, AAC, fast start, and a further pass when over); counters: bytes (size of
//                  the export), seconds (its duration read back), passes, psnr_db (mean luma PSNR of the exported
//                  pictures against the source pictures scaled to the same size);
//   DecodeAnchor/S decoding every picture and sound frame of the same recording with libavcodec alone: what
//                  reading the recording costs before any encoding.
#include "movie/OLMovieExport.h"
#include "movie/OLMovieFile.h"
#include "movie/OLTestMovie.h"

#include "support/gui_main.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString recording(int seconds)
{
    static std::map<int, QString> made;
    auto it = made.find(seconds);
    if (it != made.end())
        return it->second;
    OLTestMovieSpec spec;
    spec.seconds = seconds;
    const QString path = workDir().filePath(QStringLiteral("rec%1.mov").arg(seconds));
    OLWriteTestMovie(path, spec);
    return made[seconds] = path;
}

// Every picture of PATH as luma scaled to W x H (0 x 0: as stored), in order. Counts the sound frames decoded.
std::vector<std::vector<uint8_t>> decodeAll(const QString& path, int* w, int* h, long* audioFrames)
{
    std::vector<std::vector<uint8_t>> lumas;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return lumas;
    avformat_find_stream_info(in, nullptr);
    std::map<int, AVCodecContext*> decoders;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(in->streams[i]->codecpar->codec_id);
        if (!codec)
            continue;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, in->streams[i]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        decoders[int(i)] = ctx;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&](AVCodecContext* ctx) {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            if (ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
                ++*audioFrames;
                continue;
            }
            if (*w == 0) {
                *w = frame->width;
                *h = frame->height;
            }
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), *w, *h,
                                       AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::vector<uint8_t> luma(size_t(*w) * *h);
            uint8_t* dst[4] = {luma.data()};
            int stride[4] = {*w};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            lumas.push_back(std::move(luma));
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        auto it = decoders.find(pkt->stream_index);
        if (it != decoders.end()) {
            avcodec_send_packet(it->second, pkt);
            take(it->second);
        }
        av_packet_unref(pkt);
    }
    for (auto& [index, ctx] : decoders) {
        avcodec_send_packet(ctx, nullptr);
        take(ctx);
        avcodec_free_context(&ctx);
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return lumas;
}

double meanPsnr(const QString& source, const QString& exported)
{
    int w = 0, h = 0;
    long audio = 0;
    const auto out = decodeAll(exported, &w, &h, &audio);
    const auto src = decodeAll(source, &w, &h, &audio);
    const size_t n = std::min(out.size(), src.size());
    if (n == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double se = 0;
        for (size_t p = 0; p < out[i].size(); ++p) {
            const double d = double(out[i][p]) - double(src[i][p]);
            se += d * d;
        }
        const double mse = se / double(out[i].size());
        sum += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    }
    return sum / double(n);
}

void Export(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const QString source = recording(seconds);
    const QString target = workDir().filePath(QStringLiteral("out%1.mp4").arg(seconds));
    OLMovieExportResult result;
    for (auto _ : state) {
        result = OLExportMovieMp4(source, target);
        if (!result.ok) {
            state.SkipWithError(result.error.toUtf8().constData());
            return;
        }
    }
    state.counters["bytes"] = double(result.bytes);
    state.counters["seconds"] = double(OLReadMovieInfo(target).durationUs) / 1e6;
    state.counters["passes"] = result.passes;
    state.counters["psnr_db"] = meanPsnr(source, target);
}

void DecodeAnchor(benchmark::State& state)
{
    const QString source = recording(int(state.range(0)));
    long pictures = 0;
    for (auto _ : state) {
        int w = 0, h = 0;
        long audio = 0;
        pictures = long(decodeAll(source, &w, &h, &audio).size());
    }
    state.counters["pictures"] = double(pictures);
}

BENCHMARK(Export)->Arg(2)->Arg(7)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(DecodeAnchor)->Arg(2)->Arg(7)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreenGui(argc, argv);
    return 0;
}
