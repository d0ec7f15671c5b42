// The H.264 codec object and the coder registry: status bits through open and close, registry
// results, scoring rules, and pictures through encode, payloads, decode and copy-out, whole and with
// a packet lost.
#include "pjmedia-codec/vid_codec_factory.h"
#include "pjmedia-codec/vid_codec_h264.h"
#include "pjmedia-codec/vid_codec_plugin.h"
#include "pjmedia-codec/vid_codec_pseudo.h"
#include "pjmedia/vid_enc_param.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Takes coders from a named registry, checks what the factory offers and how scores are worked
// out, then runs generated pictures through one codec object. Both picture tests follow the same
// path: a picture is coded inside the codec, encode_begin and encode_more hand out its payloads,
// the test copies them and wraps the copies as packets, and decode followed by convert_and_score
// fills a packed output buffer. Registry, factory and parameter store are shared state outside the
// test objects, so tests reset or initialise them first.
TEST(VidCodecPlugin, RegistryResults)
{
    pjmedia_vid_codec_plugin_reset();
    std::unique_ptr<pjmedia_vid_codec_handle> h;
    EXPECT_EQ(pjmedia_vid_codec_plugin_create_encoder(0, nullptr, "FFEncoder", &h), PJMEDIA_VID_PLUGIN_ENOENTRY);
    EXPECT_EQ(pjmedia_vid_codec_h264_plugin_register(), 0);
    EXPECT_EQ(pjmedia_vid_codec_h264_plugin_register(), 0); // already there
    EXPECT_EQ(pjmedia_vid_codec_plugin_create_encoder(0, nullptr, "FFEncoder", nullptr), PJMEDIA_VID_PLUGIN_EMISSING);
    // The two misses differ: 3 as the first argument gives ENOENTRY even for a good name, while 0
    // with an unknown name gives EDUP.
    EXPECT_EQ(pjmedia_vid_codec_plugin_create_encoder(3, nullptr, "FFEncoder", &h), PJMEDIA_VID_PLUGIN_ENOENTRY);
    EXPECT_EQ(pjmedia_vid_codec_plugin_create_encoder(0, nullptr, "NoSuchCoder", &h), PJMEDIA_VID_PLUGIN_EDUP);
    EXPECT_EQ(pjmedia_vid_codec_plugin_init(nullptr, 1, 1), PJMEDIA_VID_PLUGIN_EMISSING);
    EXPECT_EQ(pjmedia_vid_codec_plugin_close(nullptr), PJMEDIA_VID_PLUGIN_EMISSING);
    // Each create so far has failed, so h still holds nothing, and destroying an empty handle is
    // reported as an error.
    EXPECT_EQ(pjmedia_vid_codec_plugin_destroy(&h), PJMEDIA_VID_PLUGIN_EMISSING);
    ASSERT_EQ(pjmedia_vid_codec_plugin_create_decoder(0, nullptr, "FFDecoder", &h), 0);
    EXPECT_EQ(pjmedia_vid_codec_plugin_encode(h.get(), VideoCodecFFMPEG_picture{}, nullptr, 0, nullptr),
              PJMEDIA_VID_PLUGIN_EMISSING); // a decoder has no encode
    EXPECT_EQ(pjmedia_vid_codec_plugin_destroy(&h), 0);
    EXPECT_FALSE(h);
}

TEST(VidCodecFactory, OffersH264AndPseudoOnly)
{
    ASSERT_EQ(pjmedia_codec_ffmpeg_vid_init(), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_codec_ffmpeg_vid_init(), PJ_SUCCESS); // once
    pjmedia_vid_codec_info infos[8];
    ASSERT_EQ(pjmedia_codec_ffmpeg_enum_codecs(infos, 8), 2u);
    EXPECT_EQ(infos[0].encoding_name, "H264");
    EXPECT_EQ(infos[0].pt, 97u);
    EXPECT_EQ(infos[0].dir, 3u);
    EXPECT_EQ(infos[1].encoding_name, "PSEUDO");
    EXPECT_EQ(pjmedia_codec_ffmpeg_enum_codecs(infos, 1), 1u);

    struct Case {
        std::string_view name;
        unsigned pt, wanted;
        pj_status_t alloc, status;
        unsigned packing;
    };
    // Allocation looks at name and payload type, while the default attributes also need a packing
    // in common. So wanted 4 allocates but gets no attributes, and H264 with 96 instead of 97
    // fails at both. The packing column of a failing row is not read.
    const Case cases[] = {
        {"H264", 97, PJMEDIA_VID_PACKING_PACKETS, PJ_SUCCESS, PJ_SUCCESS, PJMEDIA_VID_PACKING_PACKETS},
        {"H264", 97, 3, PJ_SUCCESS, PJ_SUCCESS, PJMEDIA_VID_PACKING_WHOLE},
        {"H264", 97, 4, PJ_SUCCESS, PJMEDIA_CODEC_EUNSUP, 0}, // a packing neither side has
        {"H264", 96, 2, PJMEDIA_CODEC_EUNSUP, PJMEDIA_CODEC_EUNSUP, 0},
        {"H263", 34, 3, PJMEDIA_CODEC_EUNSUP, PJMEDIA_CODEC_EUNSUP, 0},
        {"PSEUDO", 102, 2, PJ_SUCCESS, PJ_SUCCESS, PJMEDIA_VID_PACKING_PACKETS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "/" << c.pt << " packings " << c.wanted);
        EXPECT_EQ(pjmedia_codec_ffmpeg_test_alloc(c.name, c.pt), c.alloc);
        pjmedia_vid_codec_default_param p;
        EXPECT_EQ(pjmedia_codec_ffmpeg_default_attr(c.name, c.pt, c.wanted, &p), c.status);
        if (c.status == PJ_SUCCESS) {
            EXPECT_EQ(p.packing, c.packing);
            EXPECT_EQ(p.enc_mtu, 900u);
        }
    }
    pjmedia_vid_codec_default_param p;
    ASSERT_EQ(pjmedia_codec_ffmpeg_default_attr("H264", 97, 2, &p), PJ_SUCCESS);
    ASSERT_EQ(p.dec_fmtp_count, 2u);
    EXPECT_EQ(p.dec_fmtp[0].first, "profile-level-id");
    EXPECT_EQ(p.dec_fmtp[0].second, "4d401f");
    EXPECT_EQ(p.dec_fmtp[1].first, " packetization-mode");

    // The alarm fires once: the first query answers true and uses it up, and only reset arms it
    // again.
    pjmedia_first_frame_alarm alarm;
    EXPECT_TRUE(alarm.query());
    EXPECT_FALSE(alarm.query());
    alarm.reset();
    EXPECT_TRUE(alarm.query());
    // One deinit is enough after two inits, so inits are not counted; the pair that allocated in
    // the table above is then refused.
    EXPECT_EQ(pjmedia_codec_ffmpeg_vid_deinit(), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_codec_ffmpeg_test_alloc("H264", 97), PJMEDIA_CODEC_EUNSUP);
}

TEST(VidCodecPlugin, ScoringRules)
{
    struct Mb {
        int count, w, h, quality;
    };
    // The result is the percentage of macroblocks decoded, with sizes rounded up to whole 16x16
    // blocks: 352x288 has 22 x 18 = 396, so 198 gives 50. A count of -1, a picture without area
    // and a count above the total give 100.
    const Mb mbs[] = {
        {396, 352, 288, 100}, {198, 352, 288, 50}, {-1, 352, 288, 100}, {0, 352, 288, 0},
        {1, 8, 8, 100},       {1, 0, 0, 100},      {500, 352, 288, 100}, {2, 20, 20, 50}, // 20x20 is 2x2 macroblocks
    };
    for (const auto& m : mbs)
        EXPECT_EQ(pjmedia_h264_mb_quality(m.count, m.w, m.h), m.quality) << m.count << " of " << m.w << "x" << m.h;
    struct Pk {
        int decoder;
        unsigned good, expected;
        int score;
    };
    // The score is the lower of the decoder's figure and the share of good packets: 20 of 25 is
    // 80, which cuts 100 to 80 but leaves 60 at 60, not the product 48. With no packets expected,
    // the decoder's figure stands.
    const Pk pks[] = {{100, 20, 25, 80}, {100, 25, 25, 100}, {60, 20, 25, 60}, {100, 0, 0, 100}, {100, 30, 25, 100}};
    for (const auto& p : pks)
        EXPECT_EQ(pjmedia_h264_packet_score(p.decoder, p.good, p.expected), p.score)
            << p.decoder << " " << p.good << "/" << p.expected;
}

TEST(PseudoCodec, ChunksOutAndCopiesIn)
{
    pjmedia_pseudo_codec codec;
    std::vector<std::uint8_t> data(2500);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    std::size_t pos = 0, len = 0;
    const std::uint8_t* pl = nullptr;
    bool more = false;
    EXPECT_EQ(codec.encode_more(data.data(), data.size(), &pos, 1500, &pl, &len, &more), PJ_EINVALIDOP);
    ASSERT_EQ(codec.open(PJMEDIA_DIR_ENCODING | PJMEDIA_DIR_DECODING), PJ_SUCCESS);
    struct Step {
        std::size_t capacity, len;
        bool more;
    };
    // A payload stops at 1000 bytes even when the caller offers 1500, so 2500 bytes leave as 1000,
    // 1000 and 500; more turns false with the payload that reaches the end.
    const Step steps[] = {{1500, 1000, true}, {1500, 1000, true}, {1500, 500, false}};
    pjmedia_data_queue q;
    for (const auto& s : steps) {
        ASSERT_EQ(codec.encode_more(data.data(), data.size(), &pos, s.capacity, &pl, &len, &more), PJ_SUCCESS);
        EXPECT_EQ(len, s.len);
        EXPECT_EQ(more, s.more);
        ASSERT_EQ(codec.decode(pl, len, &q), PJ_SUCCESS);
    }
    EXPECT_EQ(codec.encode_more(data.data(), data.size(), &pos, 1500, &pl, &len, &more), PJ_EEOF);
    // The read position belongs to the caller, so setting it to 0 starts the data over without
    // reopening. The extra payload is not decoded, which keeps the queue at three chunks.
    pos = 0;
    ASSERT_EQ(codec.encode_more(data.data(), data.size(), &pos, 300, &pl, &len, &more), PJ_SUCCESS);
    EXPECT_EQ(len, 300u); // never more than the caller's capacity
    std::vector<std::uint8_t> joined;
    for (auto& c : q.chunks)
        joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(q.chunks.size(), 3u);
    EXPECT_EQ(joined, data);
    codec.close(PJMEDIA_DIR_DECODING);
    EXPECT_EQ(codec.decode(data.data(), 10, &q), PJ_EINVALIDOP);
}

// Fills a planar 4:2:0 buffer in place; yuv must already hold w * h * 3 / 2 bytes, because nothing
// here resizes it. Luma is a ramp that wraps at 251 and shifts with n: row 0, column 100 is 300 %
// 251 = 49 in picture 0 and 53 in picture 1. Chroma stays at 128, neutral grey.
void pattern(std::vector<std::uint8_t>& yuv, unsigned w, unsigned h, int n)
{
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c)
            yuv[r * w + c] = static_cast<std::uint8_t>((c * 3 + r + unsigned(n) * 4) % 251);
    std::fill(yuv.begin() + w * h, yuv.end(), 128);
}

TEST(H264Codec, PicturesThroughPayloadsAndBackWithStatusBits)
{
    pjm::enc_param_store_reset();
    constexpr unsigned W = 352, H = 288;
    pjmedia_h264_codec codec;
    pjmedia_h264_codec_param prm;
    prm.enc_width = prm.dec_width = W;
    prm.enc_height = prm.dec_height = H;
    prm.avg_bps = prm.max_bps = 600000;
    ASSERT_EQ(codec.open(prm), PJ_SUCCESS);
    // The low byte belongs to the encoder and the high byte to the decoder: closing the encoder at
    // the end leaves 0x0200, and closing the decoder then leaves 0.
    EXPECT_EQ(codec.status(), 0x0202);
    EXPECT_TRUE(codec.first_frame_query());
    EXPECT_FALSE(codec.first_frame_query());

    std::vector<std::uint8_t> yuv(W * H * 3 / 2), out(W * H * 3 / 2);
    // The planes point into yuv, so it may be refilled but not reallocated. For 352x288, U starts
    // at byte 101376 and V at 126720 of 152064.
    VideoCodecFFMPEG_picture pic;
    pic.plane[0] = yuv.data();
    pic.plane[1] = yuv.data() + W * H;
    pic.plane[2] = yuv.data() + W * H * 5 / 4;
    pic.stride[0] = W;
    pic.stride[1] = pic.stride[2] = W / 2;
    pic.width = W;
    pic.height = H;
    int scored = 0, lossy = 0;
    const int frames = 8;
    for (int n = 0; n < frames; ++n) {
        pattern(yuv, W, H, n);
        std::size_t size = 0;
        bool key = false;
        ASSERT_EQ(codec.encode_whole(n == 4, pic, &size, &key), PJ_SUCCESS);
        ASSERT_GT(size, 0u);
        if (n == 0 || n == 4) {
            EXPECT_TRUE(key) << n;
        }
        std::vector<std::vector<std::uint8_t>> payloads;
        const std::uint8_t* pl = nullptr;
        std::size_t len = 0;
        bool more = true;
        for (pj_status_t st = codec.encode_begin(1000, &pl, &len, &more); st == PJ_SUCCESS;
             st = codec.encode_more(1000, &pl, &len, &more)) {
            // The codec's own limit of 900 wins over the 1000 bytes offered. The bytes are copied
            // because the next call sets pl anew, while decode needs all payloads together.
            ASSERT_LE(len, 900u);
            payloads.emplace_back(pl, pl + len);
            if (!more)
                break;
        }
        EXPECT_EQ(codec.encode_more(1000, &pl, &len, &more), PJ_EEOF);
        std::vector<pjmedia_h264_codec::packet> pkts;
        for (auto& p : payloads)
            pkts.push_back({p.data(), p.size()});
        // The first picture loses its last packet, a slice (kept in the count as an empty one).
        const bool lose = n == 0 && pkts.size() >= 5;
        // The lost packet keeps its slot as null and 0, so the expected count stays at pkts.size()
        // and the good count is one less. The final check that lossy is 1 needs the first picture
        // to give at least five payloads and still decode.
        if (lose)
            pkts.back() = {nullptr, 0};
        pjmedia_vid_decoded dec;
        ASSERT_EQ(codec.decode(pkts.data(), unsigned(pkts.size()), &dec), PJ_SUCCESS);
        EXPECT_EQ(codec.expected_packets(), pkts.size());
        EXPECT_EQ(codec.good_packets(), pkts.size() - (lose ? 1 : 0));
        if (!dec.got_picture)
            continue;
        pjmedia_h264_frame frame{out.data(), out.size()};
        ASSERT_EQ(codec.convert_and_score(dec, &frame), PJ_SUCCESS);
        EXPECT_EQ(frame.size, out.size());
        EXPECT_EQ(frame.width, W);
        ++scored;
        // Pictures 1 to 3 may be predicted from the damaged one, so their quality is left open;
        // 100 is demanded only after the key frame requested at picture 4.
        if (lose) {
            EXPECT_LT(frame.quality, 100);
            ++lossy;
        } else if (n > 4) {
            EXPECT_EQ(frame.quality, 100) << "the requested key frame restores full quality";
        }
        pjmedia_h264_frame small{out.data(), 100};
        EXPECT_EQ(codec.convert_and_score(dec, &small), PJ_ETOOSMALL);
    }
    // A packed frame one byte short of its size is refused; a whole one encodes.
    std::size_t size = 0;
    EXPECT_EQ(codec.encode_frame(false, yuv.data(), yuv.size() - 1, &size, nullptr), PJ_EINVAL);
    EXPECT_EQ(codec.short_frames(), 1u);
    EXPECT_EQ(codec.encode_frame(false, yuv.data(), yuv.size(), &size, nullptr), PJ_SUCCESS);
    EXPECT_GT(size, 0u);
    EXPECT_GE(scored, frames - 1);
    EXPECT_EQ(lossy, 1);
    EXPECT_EQ(codec.close(PJMEDIA_DIR_ENCODING), PJ_SUCCESS);
    EXPECT_EQ(codec.status(), 0x0200);
    EXPECT_TRUE(codec.first_frame_query());
    EXPECT_EQ(codec.close(PJMEDIA_DIR_DECODING), PJ_SUCCESS);
    EXPECT_EQ(codec.status(), 0);
}

// As a stream runs it: one thread encodes and hands each picture's payloads over, another decodes
// them, on one codec object.
TEST(H264Codec, EncodeAndDecodeOnTheirOwnThreads)
{
    constexpr unsigned W = 176, H = 144;
    constexpr int FRAMES = 10;
    pjmedia_h264_codec codec;
    pjmedia_h264_codec_param prm;
    prm.enc_width = prm.dec_width = W;
    prm.enc_height = prm.dec_height = H;
    ASSERT_EQ(codec.open(prm), PJ_SUCCESS);

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<std::vector<std::uint8_t>>> pictures;
    bool done = false;
    std::thread encoder([&] {
        std::vector<std::uint8_t> yuv(W * H * 3 / 2);
        for (int n = 0; n < FRAMES; ++n) {
            pattern(yuv, W, H, n);
            std::size_t size = 0;
            // A failed encode leaves the loop but still reaches the code that sets done. An ASSERT
            // would return from the lambda and leave the decoding side waiting for good.
            if (codec.encode_frame(false, yuv.data(), yuv.size(), &size, nullptr) != PJ_SUCCESS)
                break;
            std::vector<std::vector<std::uint8_t>> payloads;
            const std::uint8_t* pl = nullptr;
            std::size_t len = 0;
            bool more = true;
            for (pj_status_t st = codec.encode_begin(1000, &pl, &len, &more); st == PJ_SUCCESS;
                 st = more ? codec.encode_more(1000, &pl, &len, &more) : PJ_EEOF)
                payloads.emplace_back(pl, pl + len);
            // The lock covers only the hand-over, so one picture can be coded while another is
            // decoded.
            std::lock_guard g(m);
            pictures.push_back(std::move(payloads));
            cv.notify_one();
        }
        std::lock_guard g(m);
        done = true;
        cv.notify_one();
    });
    int decoded = 0;
    std::vector<std::uint8_t> out(W * H * 3 / 2);
    for (;;) {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return done || !pictures.empty(); });
        // An empty queue after the wait means done is set; pictures still queued at that moment
        // are decoded before the loop ends.
        if (pictures.empty())
            break;
        auto payloads = std::move(pictures.front());
        pictures.pop_front();
        lk.unlock();
        std::vector<pjmedia_h264_codec::packet> pkts;
        for (auto& p : payloads)
            pkts.push_back({p.data(), p.size()});
        pjmedia_vid_decoded dec;
        if (codec.decode(pkts.data(), unsigned(pkts.size()), &dec) == PJ_SUCCESS && dec.got_picture) {
            pjmedia_h264_frame frame{out.data(), out.size()};
            EXPECT_EQ(codec.convert_and_score(dec, &frame), PJ_SUCCESS);
            EXPECT_EQ(frame.quality, 100);
            ++decoded;
        }
    }
    // The join comes before close, so the encoder thread has finished with the codec by then.
    encoder.join();
    EXPECT_EQ(decoded, FRAMES);
    EXPECT_EQ(codec.close(PJMEDIA_DIR_ENCODING | PJMEDIA_DIR_DECODING), PJ_SUCCESS);
    EXPECT_EQ(codec.status(), 0);
}

} // namespace
