// The video pipeline side by side with its anchor, in one run:
//   Pipeline/WxH  60 pictures of the synthetic pattern through two video streams joined by an in-memory
//                 transport, FEC on: encode (x264 through the codec wrapper), packetise, RED and parity, then
//                 FEC receive, jitter buffer, assembly and decode at the far stream;
//   Codec/WxH     the same pictures through a bare libavcodec libx264 encoder (veryfast, zerolatency, the same
//                 bit rate) and the h264 decoder.
//   Latency       pictures pushed into the virtual device at 20 a second, through the capture port, the tee,
//                 both streams and the render port's clock to the render callback; its anchor is the bare
//                 encode + decode time of a picture.
// After the run: "pipeline_vs_codec_WxH R" (process CPU of the pipeline / of the anchor) and
// "frame_latency_ms median M anchor A".
#include "pjlib/log.h"
#include "pjmedia-videodev/vid_pattern.h"
#include "mem_transport.h"
#include "pjsua-media/vid_stream.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kPictures = 60;
std::map<std::string, double> g_cpu;  // CPU seconds per iteration, by name
std::map<std::string, long> g_iters;

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<std::vector<std::uint8_t>> pictures(unsigned w, unsigned h)
{
    std::vector<std::vector<std::uint8_t>> out(kPictures);
    for (unsigned n = 0; n < kPictures; ++n) {
        out[n].resize(std::size_t{w} * h * 3 / 2);
        pjmedia_vid_pattern_fill(n, w, h, out[n].data());
    }
    return out;
}

using vidtest::mem_transport;

pjmedia_vid_stream_info stream_info(unsigned w, unsigned h)
{
    pjmedia_vid_stream_info si;
    si.type = PJMEDIA_TYPE_VIDEO;
    si.dir = PJMEDIA_DIR_ENCODING_DECODING;
    si.tx_pt = si.rx_pt = 97;
    pjmedia_vid_codec_param p;
    p.enc_fmt.size = p.dec_fmt.size = {w, h};
    p.enc_fmt.fps = p.dec_fmt.fps = {20, 1};
    p.enc_fmt.avg_bps = p.enc_fmt.max_bps = 800000;
    si.codec_param = p;
    return si;
}

struct StreamPair {
    mem_transport ta, tb;
    std::unique_ptr<pjmedia_vid_stream_impl> a, b;
    StreamPair(unsigned w, unsigned h, bool fec)
    {
        ta.peer = &tb, tb.peer = &ta;
        ta.record = tb.record = false;
        pjmedia_vid_stream_opts o;
        o.fec = fec;
        pjmedia_vid_stream_impl::create(stream_info(w, h), &ta, nullptr, o, &a);
        pjmedia_vid_stream_impl::create(stream_info(w, h), &tb, nullptr, o, &b);
        a->start();
        b->start();
    }
};

void Pipeline(benchmark::State& state)
{
    const unsigned w = unsigned(state.range(0)), h = unsigned(state.range(1));
    const auto pics = pictures(w, h);
    const std::string name = "pipeline_" + std::to_string(w);
    unsigned decoded = 0;
    for (auto _ : state) {
        StreamPair pair(w, h, true);
        const double start = cpuNow();
        pjmedia_frame in, out;
        in.type = PJMEDIA_FRAME_TYPE_VIDEO;
        in.width = w, in.height = h;
        for (const auto& p : pics) {
            in.buf = p.data();
            in.size = p.size();
            pair.a->put_frame(in);
            pair.b->get_frame(out);
            decoded += out.type == PJMEDIA_FRAME_TYPE_VIDEO ? 1 : 0;
        }
        g_cpu[name] += cpuNow() - start;
        ++g_iters[name];
    }
    state.counters["decoded"] = double(decoded) / double(state.iterations());
}

// Bare libavcodec: libx264 with the wrapper's preset and tune at the same bit rate, and the h264 decoder.
struct BareCodec {
    AVCodecContext* enc = nullptr;
    AVCodecContext* dec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    BareCodec(unsigned w, unsigned h)
    {
        enc = avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"));
        enc->width = int(w), enc->height = int(h);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, 20};
        enc->framerate = AVRational{20, 1};
        enc->bit_rate = 800000;
        enc->gop_size = 250;
        enc->thread_count = 1;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "preset", "veryfast", 0);
        av_dict_set(&opts, "tune", "zerolatency", 0);
        avcodec_open2(enc, enc->codec, &opts);
        av_dict_free(&opts);
        dec = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        dec->thread_count = 1;
        avcodec_open2(dec, dec->codec, nullptr);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = int(w), frame->height = int(h);
    }
    ~BareCodec()
    {
        avcodec_free_context(&enc);
        avcodec_free_context(&dec);
        av_frame_free(&frame);
        av_frame_free(&out);
        av_packet_free(&pkt);
    }
    // One picture encoded and what came out decoded; the decoded count.
    unsigned run(const std::vector<std::uint8_t>& p, unsigned w, unsigned h, long pts)
    {
        frame->data[0] = const_cast<std::uint8_t*>(p.data());
        frame->data[1] = frame->data[0] + std::size_t{w} * h;
        frame->data[2] = frame->data[1] + std::size_t{w / 2} * (h / 2);
        frame->linesize[0] = int(w);
        frame->linesize[1] = frame->linesize[2] = int(w / 2);
        frame->pts = pts;
        unsigned got = 0;
        avcodec_send_frame(enc, frame);
        while (avcodec_receive_packet(enc, pkt) == 0) {
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(dec, out) == 0)
                ++got;
        }
        return got;
    }
};

void Codec(benchmark::State& state)
{
    const unsigned w = unsigned(state.range(0)), h = unsigned(state.range(1));
    const auto pics = pictures(w, h);
    const std::string name = "codec_" + std::to_string(w);
    for (auto _ : state) {
        BareCodec c(w, h);
        const double start = cpuNow();
        long pts = 0;
        unsigned got = 0;
        for (const auto& p : pics)
            got += c.run(p, w, h, pts++);
        benchmark::DoNotOptimize(got);
        g_cpu[name] += cpuNow() - start;
        ++g_iters[name];
    }
}

double per(const std::string& name) { return g_iters[name] ? g_cpu[name] / double(g_iters[name]) : 0; }

// Delay from a push into the virtual device to the render callback, by picture number.
std::vector<double> g_latency_ms;
double g_anchor_ms = 0;

void Latency(benchmark::State& state)
{
    const unsigned w = 352, h = 288;
    const auto pics = pictures(w, h);
    for (auto _ : state) {
        StreamPair pair(w, h, true);
        pjmedia_vid_port_cfg cc;
        cc.dir = PJMEDIA_VID_PORT_DIR_CAPTURE;
        pjmedia_vid_port_impl cap(cc);
        pjmedia_vid_port_cfg rc;
        rc.dir = PJMEDIA_VID_PORT_DIR_RENDER;
        pjmedia_vid_port_impl ren(rc);
        pjmedia_vid_tee_impl tee(4);
        tee.add_dst(pair.a->enc_port(), 0);
        cap.connect(&tee);
        cap.set_enc_canvas(w, h, false, PJMEDIA_VID_FMT_I420, false);
        ren.connect(pair.b->dec_port());
        std::mutex m;
        std::map<int, std::chrono::steady_clock::time_point> pushed, shown;
        virtual_vid::instance().set_render_cb([&](const pjmedia_frame& f) {
            const int n = pjmedia_vid_pattern_read(f.buf, f.width, f.height);
            std::lock_guard l(m);
            if (n >= 0 && !shown.count(n))
                shown[n] = std::chrono::steady_clock::now();
        });
        cap.start();
        ren.start();
        auto next = std::chrono::steady_clock::now();
        for (unsigned n = 0; n < kPictures; ++n) {
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            {
                std::lock_guard l(m);
                pushed[int(n)] = std::chrono::steady_clock::now();
            }
            virtual_vid::instance().push(6, w, h, 0, pics[n].data(), pics[n].size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cap.stop_fast();
        ren.stop_fast();
        virtual_vid::instance().set_render_cb(nullptr);
        std::lock_guard l(m);
        for (const auto& [n, t] : shown)
            g_latency_ms.push_back(std::chrono::duration<double, std::milli>(t - pushed[n]).count());
    }
    // The anchor: bare encode + decode of one picture, on the wall clock.
    BareCodec c(w, h);
    std::vector<double> bare;
    for (unsigned n = 0; n < kPictures; ++n) {
        const auto t0 = std::chrono::steady_clock::now();
        c.run(pics[n], w, h, long(n));
        bare.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(bare.begin(), bare.end());
    g_anchor_ms = bare[bare.size() / 2];
}

} // namespace

BENCHMARK(Codec)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pipeline)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Latency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    pj_log_set_level(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const char* size : {"352x288", "640x480"}) {
        const std::string w = std::string(size).substr(0, 3);
        const double pipe = per("pipeline_" + w), codec = per("codec_" + w);
        if (codec > 0)
            std::printf("pipeline_vs_codec_%s %.3f (pipeline %.1f ms, codec %.1f ms CPU per %u pictures)\n", size,
                        pipe / codec, pipe * 1000, codec * 1000, kPictures);
    }
    if (!g_latency_ms.empty()) {
        std::sort(g_latency_ms.begin(), g_latency_ms.end());
        std::printf("frame_latency_ms median %.1f anchor %.1f (%zu pictures)\n", g_latency_ms[g_latency_ms.size() / 2],
                    g_anchor_ms, g_latency_ms.size());
    }
    benchmark::Shutdown();
    return 0;
}
