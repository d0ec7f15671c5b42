// The video pipeline side by side with its anchor, in one run:
//   Pipeline/WxH  60 pictures of the synthetic pattern through two video streams joined by an in-memory
//                 transport, FEC on: encode (x264 through the codec wrapper), packetise, RED and parity, then
//                 FEC receive, jitter buffer, assembly and decode at the far stream;
//   Codec/WxH     the same pictures through a bare libavcodec libx264 encoder (veryfast, zerolatency, the same
//                 bit rate) and the h264 decoder.
//   Quality/WxH   what the far stream shows against what went in, and what it cost on the wire: the 60
//                 pictures through the stream pair (FEC off, as a call runs by default, and on, also with one
//                 packet in ten lost on the way and no NACKs), every picture the far stream decodes (the pictures still in
//                 its jitter buffer after the last one are taken out too) matched to its source by the number in its code band; its anchor is bare
//                 libx264 opened with the settings the codec wrapper gives it for such a call (its complexity
//                 row, slice size, quantiser ratio, tolerance, VBV, profile, preset, tune and intra refresh) at
//                 the stream's frame rate and bit rate, and the h264 decoder.
//   Latency       pictures pushed into the virtual device at 20 a second, through the capture port, the tee,
//                 both streams and the render port's clock to the render callback; its anchor is the bare
//                 encode + decode time of a picture.
// After the run: "pipeline_vs_codec_WxH R" (process CPU of the pipeline / of the anchor),
// "video_quality_WxH ..." (mean luma PSNR and bytes of the pipeline beside the anchor's, their difference and
// ratio) and "frame_latency_ms median M anchor A".
#include "pjlib/log.h"
#include "pjmedia-codec/vid_codec_ffmpeg.h"
#include "pjmedia-codec/vid_codec_util.h"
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
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr unsigned kPictures = 60;
constexpr unsigned kBitRate = 800000;
constexpr int kFps = 20;
constexpr unsigned kLossEvery = 10;  // the lossy hop of Quality: one packet in ten lost (10 %)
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
    p.enc_fmt.fps = p.dec_fmt.fps = {kFps, 1};
    p.enc_fmt.avg_bps = p.enc_fmt.max_bps = kBitRate;
    si.codec_param = p;
    return si;
}

struct StreamPair {
    mem_transport ta, tb;
    std::unique_ptr<pjmedia_vid_stream_impl> a, b;
    StreamPair(unsigned w, unsigned h, bool fec, bool nack = true)
    {
        ta.peer = &tb, tb.peer = &ta;
        ta.record = tb.record = false;
        pjmedia_vid_stream_opts o;
        o.fec = fec;
        o.nack = nack;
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

// Bare libavcodec: libx264 at the same bit rate and frame rate, and the h264 decoder. Plain: the wrapper's preset
// and tune alone (the CPU anchor). AsWrapper: every setting the codec wrapper gives libx264 for this picture size
// once the H.264 plug-in has set it up (single-core complexity row and slice size, quantiser ratio 70 %,
// tolerance 20 %, a one-second VBV), as a call's encoder would be opened at the call's frame rate and bit rate.
enum class Settings { Plain, AsWrapper };

struct BareCodec {
    AVCodecContext* enc = nullptr;
    AVCodecContext* dec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    std::size_t bytes = 0;  // what the encoder gave out
    BareCodec(unsigned w, unsigned h, Settings settings = Settings::Plain, unsigned bps = kBitRate)
    {
        enc = avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"));
        enc->width = int(w), enc->height = int(h);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, kFps};
        enc->framerate = AVRational{kFps, 1};
        enc->bit_rate = bps;
        enc->gop_size = 250;
        enc->thread_count = 1;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "preset", "veryfast", 0);
        if (settings == Settings::AsWrapper) {
            enc->bit_rate_tolerance = int(bps / 5);
            enc->rc_max_rate = bps;  // the wrapper's VBV: one second at the bit rate
            enc->rc_buffer_size = int(bps);
            enc->i_quant_factor = 100.0f / 70;
            enc->qcompress = 0.4f;
            enc->max_qdiff = 2;
            enc->keyint_min = 30;
            enc->thread_count = 2;
            enc->strict_std_compliance = 1;
            enc->profile = FF_PROFILE_H264_MAIN | FF_PROFILE_H264_CONSTRAINED;
            enc->level = VideoCodecFFMPEG_h264_level(int(w), int(h), bps);
            const std::string params =
                std::string(VideoCodecFFMPEG_complexity_params(pjmedia_vid_encoder_complexity(w, h, 0))) +
                ":slice-max-size=900";
            av_dict_set(&opts, "profile", "main", 0);
            av_dict_set(&opts, "tune", "animation+zerolatency", 0);
            av_dict_set(&opts, "intra-refresh", "1", 0);
            av_dict_set(&opts, "x264-params", params.c_str(), 0);
        } else {
            av_dict_set(&opts, "tune", "zerolatency", 0);
        }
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
    // One picture encoded and what came out decoded; the decoded count. on_picture sees each decoded picture.
    template <typename F = std::nullptr_t>
    unsigned run(const std::vector<std::uint8_t>& p, unsigned w, unsigned h, long pts, F on_picture = nullptr)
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
            bytes += std::size_t(pkt->size);
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(dec, out) == 0) {
                ++got;
                if constexpr (!std::is_same_v<F, std::nullptr_t>)
                    on_picture(*out);
            }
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

// What the pictures shown looked like against their sources, and what they cost.
struct QualityFigures {
    double psnr_sum = 0;
    unsigned shown = 0;     // decoded pictures matched to their source
    unsigned unread = 0;    // decoded pictures whose number could not be read
    double codec_bytes = 0; // what the encoder gave out
    double wire_bytes = 0;  // RTP packets sent (headers, media and parity)
    double fec_bytes = 0;   // of which parity packets
    unsigned kbps = 0;      // the bit rate the encoder was given
    unsigned lost = 0;      // packets lost on the way
    unsigned rebuilt = 0;   // of which the far stream rebuilt from parity
    double psnr() const { return shown ? psnr_sum / shown : 0; }
    void picture(const std::vector<std::vector<std::uint8_t>>& pics, const std::uint8_t* luma, unsigned w, unsigned h)
    {
        const int n = pjmedia_vid_pattern_read(luma, w, h);
        if (n < 0 || unsigned(n) >= pics.size()) {
            ++unread;
            return;
        }
        psnr_sum += pjmedia_vid_luma_psnr(pics[unsigned(n)].data(), luma, w, h);
        ++shown;
    }
};
std::map<std::string, QualityFigures> g_quality;  // by name and size

// The pictures through a stream pair; after the last one, the far stream's jitter buffer is emptied. With
// drop_every, every drop_every-th packet towards the far stream is lost on the way, and only the parity packets
// repair: the in-memory transport hands a packet over on the sending thread, so a resend asked for by a NACK
// would come back into the receive path that sent the NACK.
QualityFigures pipeline_quality(const std::vector<std::vector<std::uint8_t>>& pics, unsigned w, unsigned h, bool fec,
                                unsigned drop_every = 0)
{
    QualityFigures q;
    StreamPair pair(w, h, fec, drop_every == 0);
    pair.ta.drop_every = drop_every;
    pjmedia_frame in, out;
    in.type = PJMEDIA_FRAME_TYPE_VIDEO;
    in.width = w, in.height = h;
    auto take = [&] {
        pair.b->get_frame(out);
        if (out.type != PJMEDIA_FRAME_TYPE_VIDEO)
            return false;
        if (out.width == w && out.height == h)
            q.picture(pics, out.buf, w, h);
        else
            ++q.unread;
        return true;
    };
    for (const auto& p : pics) {
        in.buf = p.data();
        in.size = p.size();
        pair.a->put_frame(in);
        take();
    }
    for (unsigned idle = 0, guard = 0; idle < 3 && guard < 4 * kPictures; ++guard)
        idle = take() ? 0 : idle + 1;
    const pjmedia_vid_stream_counters& c = pair.a->counters();
    q.codec_bytes = c.bytes_encoded;
    q.wire_bytes = c.bytes_sent;
    q.fec_bytes = c.fec_bytes_sent;
    q.kbps = pair.a->target_kbps();
    q.lost = drop_every ? pair.ta.rtp_count / drop_every : 0;
    q.rebuilt = pair.b->fec_rebuilt();
    return q;
}

QualityFigures codec_quality(const std::vector<std::vector<std::uint8_t>>& pics, unsigned w, unsigned h, Settings settings,
                             unsigned bps)
{
    QualityFigures q;
    q.kbps = bps / 1000;
    BareCodec c(w, h, settings, bps);
    std::vector<std::uint8_t> luma(std::size_t{w} * h);
    long pts = 0;
    for (const auto& p : pics)
        c.run(p, w, h, pts++, [&](const AVFrame& f) {
            for (unsigned r = 0; r < h; ++r)
                std::memcpy(luma.data() + std::size_t{r} * w, f.data[0] + std::ptrdiff_t(r) * f.linesize[0], w);
            q.picture(pics, luma.data(), w, h);
        });
    q.codec_bytes = q.wire_bytes = double(c.bytes);
    return q;
}

void Quality(benchmark::State& state)
{
    const unsigned w = unsigned(state.range(0)), h = unsigned(state.range(1));
    const auto pics = pictures(w, h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (auto _ : state) {
        const QualityFigures p = pipeline_quality(pics, w, h, false);
        g_quality["pipeline_" + size] = p;
        g_quality["pipeline_fec_" + size] = pipeline_quality(pics, w, h, true);
        g_quality["pipeline_fec_loss_" + size] = pipeline_quality(pics, w, h, true, kLossEvery);
        // at the rate the stream gives its encoder (its bit-rate controller's target, capped below the
        // negotiated rate), and at the negotiated rate
        g_quality["anchor_" + size] = codec_quality(pics, w, h, Settings::AsWrapper, p.kbps ? p.kbps * 1000 : kBitRate);
        g_quality["nominal_" + size] = codec_quality(pics, w, h, Settings::AsWrapper, kBitRate);
        g_quality["plain_" + size] = codec_quality(pics, w, h, Settings::Plain, kBitRate);
    }
    state.counters["psnr_dB"] = g_quality["pipeline_" + size].psnr();
    state.counters["anchor_psnr_dB"] = g_quality["anchor_" + size].psnr();
}

void print_quality(const std::string& size)
{
    const auto& p = g_quality["pipeline_" + size];
    const auto& f = g_quality["pipeline_fec_" + size];
    const auto& a = g_quality["anchor_" + size];
    const auto& plain = g_quality["plain_" + size];
    const auto& nominal = g_quality["nominal_" + size];
    if (a.codec_bytes <= 0 || p.shown == 0)
        return;
    std::printf("video_quality_%s psnr %.2f dB anchor %.2f dB (%+.2f dB; %u of %u pictures shown, %u unread; "
                "encoder at %u kbit/s) wire %.1f kB anchor %.1f kB (ratio %.3f; codec %.1f kB, headers %.1f kB)\n",
                size.c_str(), p.psnr(), a.psnr(), p.psnr() - a.psnr(), p.shown, kPictures, p.unread, a.kbps,
                p.wire_bytes / 1000, a.codec_bytes / 1000, p.wire_bytes / a.codec_bytes, p.codec_bytes / 1000,
                (p.wire_bytes - p.codec_bytes) / 1000);
    std::printf("video_quality_fec_%s psnr %.2f dB (%u shown) wire %.1f kB (ratio %.3f; parity %.1f kB, media "
                "%.1f kB ratio %.3f) anchor %.1f kB\n",
                size.c_str(), f.psnr(), f.shown, f.wire_bytes / 1000, f.wire_bytes / a.codec_bytes, f.fec_bytes / 1000,
                (f.wire_bytes - f.fec_bytes) / 1000, (f.wire_bytes - f.fec_bytes) / a.codec_bytes,
                a.codec_bytes / 1000);
    const auto& l = g_quality["pipeline_fec_loss_" + size];
    std::printf("video_quality_fec_loss%u_%s psnr %.2f dB (%u shown; %u packets lost, %u rebuilt) wire %.1f kB "
                "(ratio %.3f; parity %.1f kB, media %.1f kB ratio %.3f) anchor %.1f kB\n",
                100 / kLossEvery, size.c_str(), l.psnr(), l.shown, l.lost, l.rebuilt, l.wire_bytes / 1000,
                l.wire_bytes / a.codec_bytes,
                l.fec_bytes / 1000, (l.wire_bytes - l.fec_bytes) / 1000, (l.wire_bytes - l.fec_bytes) / a.codec_bytes,
                a.codec_bytes / 1000);
    std::printf("video_quality_anchor_at_%u_kbps_%s psnr %.2f dB %.1f kB; plain libx264 (veryfast, zerolatency "
                "alone) psnr %.2f dB %.1f kB\n",
                nominal.kbps, size.c_str(), nominal.psnr(), nominal.codec_bytes / 1000, plain.psnr(),
                plain.codec_bytes / 1000);
}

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
BENCHMARK(Quality)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(1);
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
        print_quality(size);
    }
    if (!g_latency_ms.empty()) {
        std::sort(g_latency_ms.begin(), g_latency_ms.end());
        std::printf("frame_latency_ms median %.1f anchor %.1f (%zu pictures)\n", g_latency_ms[g_latency_ms.size() / 2],
                    g_anchor_ms, g_latency_ms.size());
    }
    benchmark::Shutdown();
    return 0;
}
