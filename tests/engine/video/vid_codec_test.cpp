// The libavcodec wrapper's rules (level, complexity, parameter clamps), the size helpers, and a
// synthetic picture sequence encoded, packetised, unpacketised and decoded back with its PSNR.
#include "pjmedia-codec/h264_packetizer.h"
#include "pjmedia-codec/h264_parser.h"
#include "pjmedia-codec/vid_codec_ffmpeg.h"
#include "pjmedia-codec/vid_codec_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <cstdint>
#include <vector>

namespace {

// Checks the encoder and decoder wrappers and the size helpers against tables of expected results,
// then codes generated pictures and measures what comes back. Settings go in with set_param, open
// fixes the picture size, and encode turns a Picture's view into a byte stream. The full-path test
// cuts that stream into payloads, joins them again and gives the result to both the parser and the
// decoder, and luma_psnr compares the output with the source. The rate tests instead keep just the
// size of each coded picture, through coded_sizes and bytes_of.
TEST(VideoCodecFFMPEG, LevelAndAutomaticComplexityBySize)
{
    struct Case {
        int w, h;
        long long bit_rate;
        int level, complexity;
    };
    // Level rises with either size or bit rate: 352x288 at 400000 is 22, but one more column or a
    // rate of 4000000 makes it 32. Complexity follows size alone: 1280x720 stays at 2 while the
    // bit rate takes its level from 32 to 51.
    const Case cases[] = {
        {640, 480, 400000, 32, 3}, {320, 240, 400000, 22, 7},   {1280, 720, 400000, 32, 2},
        {352, 288, 400000, 22, 7}, {353, 288, 400000, 32, 7},   {352, 288, 4000000, 32, 7},
        {1920, 1080, 400000, 51, 2}, {1280, 720, 20000000, 51, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " @" << c.bit_rate);
        EXPECT_EQ(VideoCodecFFMPEG_h264_level(c.w, c.h, c.bit_rate), c.level);
        EXPECT_EQ(VideoCodecFFMPEG_auto_complexity(c.w, c.h), c.complexity);
    }
}

// Coders opened from several threads at once: every open succeeds (the library's open runs one at a
// time) and every coder works afterwards.
TEST(VideoCodecFFMPEG, ConcurrentOpensAllSucceed)
{
    constexpr int N = 4;
    std::vector<std::unique_ptr<VideoCodecFFMPEG>> coders;
    for (int i = 0; i < N; ++i)
        coders.push_back(i % 2 ? VideoCodecFFMPEG_create_decoder(0, "FFDecoder")
                               : VideoCodecFFMPEG_create_encoder(0, "FFEncoder"));
    int results[N];
    std::vector<std::thread> threads;
    // Each thread uses only its own slot of coders and results, and neither changes size
    // meanwhile, so no lock is needed. i is captured by value because the loop goes on changing
    // it.
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] { results[i] = coders[static_cast<std::size_t>(i)]->open(160, 120); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(results[i], 0) << i;
        EXPECT_EQ(coders[static_cast<std::size_t>(i)]->close(), 0);
    }
}

// The encoder refuses to open on a setting libx264 cannot parse, so opening at every level checks each
// row of the complexity table; a picture must come out of each.
TEST(VideoCodecFFMPEG, EveryComplexityLevelOpensAndEncodes)
{
    std::vector<std::uint8_t> y(64 * 48, 90), uv(32 * 24, 128);
    VideoCodecFFMPEG_picture pic;
    pic.plane[0] = y.data();
    pic.plane[1] = pic.plane[2] = uv.data();
    pic.stride[0] = 64;
    pic.stride[1] = pic.stride[2] = 32;
    pic.width = 64;
    pic.height = 48;
    std::vector<std::uint8_t> out(100000);
    for (int level = 0; level <= 10; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level << ": " << VideoCodecFFMPEG_complexity_params(level));
        // Complexity is set before open, so each level gets a fresh encoder. Its first picture
        // must be a key frame, which bit 0 of flags reports.
        auto enc = VideoCodecFFMPEG_create_encoder(0, "FFEncoder");
        ASSERT_TRUE(enc);
        ASSERT_EQ(enc->set_param(VCF_PARAM_COMPLEXITY, level), 0);
        ASSERT_EQ(enc->set_param(VCF_PARAM_SLICE_MAX, 500), 0);
        ASSERT_EQ(enc->open(64, 48), 0);
        unsigned flags = 0;
        EXPECT_GT(enc->encode(out.data(), out.size(), pic, &flags), 0);
        EXPECT_EQ(flags & 1, 1u);
    }
    EXPECT_STREQ(VideoCodecFFMPEG_complexity_params(11), VideoCodecFFMPEG_complexity_params(40));
}

TEST(VideoCodecFFMPEG, EncoderParametersAreClamped)
{
    auto enc = VideoCodecFFMPEG_create_encoder(0, "FFEncoder");
    ASSERT_TRUE(enc);
    EXPECT_FALSE(VideoCodecFFMPEG_create_encoder(0, "FFDecoder"));
    EXPECT_FALSE(VideoCodecFFMPEG_create_encoder(1, "FFEncoder"));
    EXPECT_FALSE(VideoCodecFFMPEG_create_decoder(0, "ffdecoder"));
    struct Step {
        int id, set, want;
    };
    // The rows share one encoder, so their order matters: after GOP 100, GOP_RAISE 10 leaves 100,
    // while plain GOP 10 lowers it. A bit rate of 300 is taken as thousands and stored as 300000,
    // but 300000 is kept as it is. Values out of range move to a limit: GOP 400 becomes 250,
    // threads 12 become 8, complexity -3 becomes 0.
    const Step steps[] = {
        {VCF_PARAM_BITRATE, 300, 300000},  {VCF_PARAM_BITRATE, 300000, 300000},
        {VCF_PARAM_GOP, 100, 100},         {VCF_PARAM_GOP_RAISE, 10, 100},
        {VCF_PARAM_GOP, 10, 10},           {VCF_PARAM_GOP, 400, 250},
        {VCF_PARAM_QP_RATIO, 30, 50},      {VCF_PARAM_TOLERANCE, 500, 200},
        {VCF_PARAM_THREADS, 12, 8},        {VCF_PARAM_COMPLEXITY, -3, 0},
        {VCF_PARAM_FPS, 15, 15},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.id << " = " << s.set);
        ASSERT_EQ(enc->set_param(s.id, s.set), 0);
        // No row expects -7, so a get that reports success without writing v is caught.
        int v = -7;
        ASSERT_EQ(enc->get_param(s.id, &v), 0);
        EXPECT_EQ(v, s.want);
    }
    int v = 0;
    EXPECT_EQ(enc->set_param(4099, 1), -1);
    EXPECT_EQ(enc->get_param(4104, &v), -1);
    // The refused ids above return -1 from the call itself; here the call succeeds and -1 is the
    // value, as no picture has been coded.
    EXPECT_EQ(enc->get_param(VCF_PARAM_LAST_QP, &v), 0);
    EXPECT_EQ(v, -1);
}

TEST(VideoSizeHelpers, ClampsAndComplexity)
{
    struct Case {
        bool canvas;
        unsigned w, h, lw, lh, ow, oh;
    };
    // A size within the limits is left alone, even an odd one such as 321x241. 480x640 into
    // 640x480 is bound by height: 480 / 640 = 0.75, giving 360x480. The target 1000x700 into
    // 333x333 becomes 320x224, which is exactly 10:7, where plain scaling would give about
    // 333x233.
    const Case cases[] = {
        {true, 1280, 720, 640, 480, 640, 360},   {true, 1920, 1080, 1280, 720, 1280, 720},
        {true, 320, 240, 640, 480, 320, 240},    {false, 321, 241, 640, 480, 321, 241},
        {false, 1280, 720, 640, 480, 640, 360},  {true, 480, 640, 640, 480, 360, 480},
        {false, 1000, 700, 333, 333, 320, 224},  {true, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.canvas ? "canvas " : "target ") << c.w << "x" << c.h << " into "
                                        << c.lw << "x" << c.lh);
        unsigned w = 1, h = 1;
        (c.canvas ? pjmedia_clamp_canvas_size : pjmedia_clamp_target_size)(c.w, c.h, c.lw, c.lh, &w, &h);
        EXPECT_EQ(w, c.ow);
        EXPECT_EQ(h, c.oh);
    }
    unsigned only_w = 0;
    pjmedia_clamp_canvas_size(1280, 720, 640, 480, &only_w, nullptr);
    EXPECT_EQ(only_w, 640u);

    // The result does not simply fall as size grows: with 0 as the last argument, 176x144 gives 3
    // but 320x240 gives 4. Raising that argument from 0 to 2 takes 640x480 from 1 to 4.
    EXPECT_EQ(pjmedia_vid_encoder_complexity(640, 480, 0), 1);
    EXPECT_EQ(pjmedia_vid_encoder_complexity(640, 480, 2), 4);
    EXPECT_EQ(pjmedia_vid_encoder_complexity(320, 240, 0), 4);
    EXPECT_EQ(pjmedia_vid_encoder_complexity(320, 240, 1), 6);
    EXPECT_EQ(pjmedia_vid_encoder_complexity(1280, 720, 2), 3);
    EXPECT_EQ(pjmedia_vid_encoder_complexity(176, 144, 0), 3);
}

TEST(VideoSizeHelpers, DeviceLevelAndThreads)
{
    struct Case {
        unsigned cores, mhz, fps, w, h;
        int level, threads;
    };
    // Load is pixels times frame rate, with 320x240 at 15 fps as 100, so 352x288 at 15 fps is
    // 101376 / 76800 = 1.32 times that, or 132. The level has to need no more than the capacity,
    // and when level 3 does not fit the result is 2. Threads follow the cores, with 0 cores giving
    // 1.
    const Case cases[] = {
        {4, 1000, 15, 640, 480, 2, 4}, // load 400: even level 3 needs 320 > 250
        {4, 1000, 15, 320, 240, 8, 4}, // load 100: 180 <= 250
        {1, 0, 0, 0, 0, 4, 1},         // capacity 100, load 100
        {2, 2000, 30, 320, 240, 6, 2}, // capacity 300, load 200: level 7 needs 320, level 6 280 fits
        {0, 6000, 15, 352, 288, 2, 1}, // 6000 MHz is not used: capacity 100, load 132 needs 105 at level 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores " << c.mhz << " MHz " << c.fps << " fps " << c.w << "x" << c.h);
        pjmedia_vid_codec_device dev;
        dev.cpu_cores = c.cores;
        dev.cpu_mhz = c.mhz;
        dev.max_fps = c.fps;
        int threads = 0;
        EXPECT_EQ(pjmedia_vid_codec_device_level(dev, c.w, c.h, &threads), c.level);
        EXPECT_EQ(threads, c.threads);
    }
}

// A moving pattern of gradients and blocks in planar 4:2:0.
struct Picture {
    // Members initialise in declaration order, so w and h must stay ahead of the planes sized from
    // them, and u ahead of v.
    int w, h;
    std::vector<std::uint8_t> y, u, v;
    Picture(int w_, int h_, int n) : w(w_), h(h_), y(static_cast<std::size_t>(w * h)), u(static_cast<std::size_t>(w * h / 4)), v(u.size())
    {
        // Luma is a horizontal ramp that moves two columns per picture, plus 60 on alternate 16x16
        // blocks that move one row. With w 352 and n 0, row 0, column 16 is 16 * 255 / 352 = 11
        // plus 60, so 71. Sums past 255 wrap.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[static_cast<std::size_t>(r * w + c)] =
                    static_cast<std::uint8_t>(((c + 2 * n) * 255 / w + (((r + n) / 16 + c / 16) % 2) * 60) % 256);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                u[static_cast<std::size_t>(r * w / 2 + c)] = static_cast<std::uint8_t>(64 + (r + n) % 128);
                v[static_cast<std::size_t>(r * w / 2 + c)] = static_cast<std::uint8_t>(192 - c % 128);
            }
    }
    // The result points into this Picture's vectors and owns nothing, so the Picture must outlive
    // its use.
    VideoCodecFFMPEG_picture view()
    {
        VideoCodecFFMPEG_picture p;
        p.plane[0] = y.data();
        p.plane[1] = u.data();
        p.plane[2] = v.data();
        p.stride[0] = w;
        p.stride[1] = p.stride[2] = w / 2;
        p.width = w;
        p.height = h;
        return p;
    }
};

double luma_psnr(const Picture& src, const VideoCodecFFMPEG_picture& out)
{
    double se = 0;
    for (int r = 0; r < src.h; ++r)
        for (int c = 0; c < src.w; ++c) {
            const double d = double(src.y[static_cast<std::size_t>(r * src.w + c)]) - out.plane[0][r * out.stride[0] + c];
            se += d * d;
        }
    const double mse = se / (src.w * src.h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(VideoCodecFFMPEG, EncodePacketiseUnpacketiseDecodeKeepsThePicture)
{
    constexpr int W = 352, H = 288, FRAMES = 20;
    auto enc = VideoCodecFFMPEG_create_encoder(0, "FFEncoder");
    auto dec = VideoCodecFFMPEG_create_decoder(0, "FFDecoder");
    ASSERT_TRUE(enc && dec);
    ASSERT_EQ(enc->set_param(VCF_PARAM_BITRATE, 800), 0);
    ASSERT_EQ(enc->set_param(VCF_PARAM_FPS, 15), 0);
    ASSERT_EQ(enc->set_param(VCF_PARAM_SLICE_MAX, 900), 0);
    ASSERT_EQ(enc->open(W, H), 0);
    ASSERT_EQ(dec->open(W, H), 0);
    int level = 0;
    ASSERT_EQ(enc->get_param(VCF_PARAM_COMPLEXITY, &level), 0);
    // No complexity was set, so this is the automatic one for 352x288.
    EXPECT_EQ(level, 7);

    pjmedia_h264_packetizer tx, rx;
    ASSERT_EQ(pjmedia_h264_packetizer_create(900, 1, &tx), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_h264_packetizer_create(900, 1, &rx), PJ_SUCCESS);
    auto parser = pjmedia_h264_parser_create();
    std::vector<std::uint8_t> coded(W * H * 2), unit(W * H * 2);
    int decoded = 0, keys = 0, idr_units = 0;
    double psnr_sum = 0;
    for (int n = 0; n < FRAMES; ++n) {
        Picture pic(W, H, n);
        if (n == 10) {
            ASSERT_EQ(enc->set_param(VCF_PARAM_KEYFRAME, 1), 0);
        }
        unsigned flags = 0;
        const int size = enc->encode(coded.data(), coded.size(), pic.view(), &flags);
        ASSERT_GT(size, 0) << "picture " << n;
        keys += (flags & 1) ? 1 : 0;
        int qp = 0;
        ASSERT_EQ(enc->get_param(VCF_PARAM_LAST_QP, &qp), 0);
        EXPECT_GT(qp, 0);

        // pos walks through the coded picture while unit_len grows as payloads are joined in unit,
        // so both start at 0 for each picture. The loop ends on the first status other than
        // success.
        std::size_t pos = 0, unit_len = 0;
        const std::uint8_t* pl = nullptr;
        std::size_t len = 0;
        while (pjmedia_h264_packetize(&tx, coded.data(), static_cast<std::size_t>(size), &pos, &pl, &len) == PJ_SUCCESS) {
            ASSERT_LE(len, 900u);
            ASSERT_EQ(pjmedia_h264_unpacketize(&rx, pl, len, unit.data(), unit.size(), &unit_len), PJ_SUCCESS);
        }
        int found = 0, idr = 0, mb = 0;
        // The parser is kept across pictures because reading a slice depends on parameter sets
        // seen earlier, which later pictures need not repeat.
        pjmedia_h264_parser_parse(parser.get(), unit.data(), unit_len, &found, &idr, &mb);
        EXPECT_EQ(found, 1);
        idr_units += idr;

        VideoCodecFFMPEG_input in{unit.data(), 0, unit_len, n};
        VideoCodecFFMPEG_picture out;
        ASSERT_EQ(dec->decode(&out, &in), 0);
        // The decoder lowers size as it consumes input, so 0 means nothing was left over.
        EXPECT_EQ(in.size, 0u);
        if (n == 0) {
            EXPECT_TRUE(VideoCodecFFMPEG_sps_seen(*dec));
        }
        ASSERT_TRUE(out.present) << "picture " << n;
        ASSERT_EQ(out.width, W);
        ASSERT_EQ(out.height, H);
        int mbs = 0;
        ASSERT_EQ(dec->get_param(VCF_PARAM_DECODED_MB, &mbs), 0);
        // 352 / 16 by 288 / 16 macroblocks is the full picture, so no part of it is missing.
        EXPECT_EQ(mbs, 22 * 18);
        psnr_sum += luma_psnr(pic, out);
        ++decoded;
    }
    EXPECT_EQ(decoded, FRAMES);
    EXPECT_GE(keys, 2); // the first picture and the requested one
    EXPECT_GE(idr_units, 1);
    EXPECT_GE(psnr_sum / decoded, 30.0);
    EXPECT_EQ(enc->frames_coded(), static_cast<std::uint64_t>(FRAMES));
    EXPECT_EQ(enc->close(), 0);
    EXPECT_EQ(dec->close(), 0);
}

// The sizes of 40 pictures coded by an encoder set up as the plug-in sets one up (12 fps, 400 kbit/s, a 900-byte
// slice limit; one thread) and then told the stream's rate: `fps` and `kbps` before the first picture, and `change` (a
// parameter and its value; id 0 for none) before picture 20.
std::vector<int> coded_sizes(int fps, int kbps, int change_id = 0, int change_value = 0, bool set_before_open = false)
{
    constexpr int W = 352, H = 288;
    auto enc = VideoCodecFFMPEG_create_encoder(0, "FFEncoder");
    EXPECT_TRUE(enc);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // above and an empty list returned.
    if (!enc)
        return {};
    enc->set_param(VCF_PARAM_SLICE_MAX, 900);
    enc->set_param(VCF_PARAM_THREADS, 1);  // one thread codes the same pictures to the same bytes every time
    // Either the final rates are in place at open, or the encoder opens with 12 and 400 and gets
    // them right afterwards. Equal sizes from both ways show that the late setting takes full
    // effect.
    enc->set_param(VCF_PARAM_FPS, set_before_open ? fps : 12);
    enc->set_param(VCF_PARAM_BITRATE, set_before_open ? kbps : 400);
    EXPECT_EQ(enc->open(W, H), 0);
    enc->set_param(VCF_PARAM_FPS, fps);
    enc->set_param(VCF_PARAM_BITRATE, kbps);
    std::vector<std::uint8_t> coded(W * H * 2);
    std::vector<int> sizes;
    for (int n = 0; n < 40; ++n) {
        if (n == 20 && change_id != 0)
            enc->set_param(change_id, change_value);
        Picture pic(W, H, n);
        unsigned flags = 0;
        sizes.push_back(enc->encode(coded.data(), coded.size(), pic.view(), &flags));
    }
    return sizes;
}

// Sums from sizes[from] up to but not including sizes[to]. The end is also capped at the list's
// length, so a short list gives a smaller sum, not a read past the end.
int bytes_of(const std::vector<int>& sizes, std::size_t from, std::size_t to)
{
    int sum = 0;
    for (std::size_t i = from; i < to && i < sizes.size(); ++i)
        sum += sizes[i];
    return sum;
}

// libx264 takes its frame rate only when opened and its bit rate only when its rate control can change it: the
// rates the stream sets after the plug-in opened the encoder are the ones it codes at.
TEST(VideoCodecFFMPEG, AnOpenEncoderCodesAtTheFrameRateAndBitRateItIsGiven)
{
    // Set before the first picture: the same stream as an encoder opened with those rates.
    EXPECT_EQ(coded_sizes(20, 800), coded_sizes(20, 800, 0, 0, true));
    // The pictures of one second carry about the bit rate.
    for (const auto& [fps, kbps] : {std::pair{20, 800}, std::pair{12, 400}, std::pair{25, 300}}) {
        const std::vector<int> sizes = coded_sizes(fps, kbps);
        // Turns bytes into kbit and divides by the seconds the pictures last: 40 pictures at 20
        // fps are 2 s, so 800 kbit/s means about 200000 bytes, and the bounds below accept roughly
        // 140000 to 260000.
        const double kbit_per_s = bytes_of(sizes, 0, sizes.size()) * 8.0 / 1000 / (double(sizes.size()) / fps);
        EXPECT_GT(kbit_per_s, 0.7 * kbps) << fps << " fps, " << kbps << " kbit/s";
        EXPECT_LT(kbit_per_s, 1.3 * kbps) << fps << " fps, " << kbps << " kbit/s";
    }
    // Changed after 20 pictures: the next 20 take far fewer bytes than without the change.
    struct Change {
        const char* what;
        int id, value;
    };
    const std::vector<int> steady = coded_sizes(15, 600);
    for (const Change& c : {Change{"a third of the bit rate", VCF_PARAM_BITRATE, 200},
                            Change{"three times the frame rate", VCF_PARAM_FPS, 45}}) {
        const std::vector<int> changed = coded_sizes(15, 600, c.id, c.value);
        // Both changes cut the budget per picture from 600 / 15 = 40 kbit to about 13.3 kbit, as
        // 200 / 15 or 600 / 45. The first 20 pictures must match to the byte, which relies on the
        // single encoder thread.
        EXPECT_EQ(bytes_of(changed, 0, 20), bytes_of(steady, 0, 20)) << c.what;
        EXPECT_LT(bytes_of(changed, 20, 40), 0.7 * bytes_of(steady, 20, 40)) << c.what;
    }
}

} // namespace
