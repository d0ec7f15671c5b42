// The video stream between two instances joined by an in-memory transport: what goes on the wire (timestamps,
// markers, sizes, RED and parity packets), pictures decoded at the far side, and the answers of the stream's
// operations in their states.
#include "pjmedia-videodev/vid_pattern.h"
#include "mem_transport.h"
#include "pjsua-media/vid_stream.h"
#include "pjsua-media/video_path.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kW = 352, kH = 288;

using vidtest::mem_transport;

pjmedia_vid_stream_info info(unsigned fps, unsigned bps = 800000)
{
    pjmedia_vid_stream_info si;
    si.type = PJMEDIA_TYPE_VIDEO;
    si.dir = PJMEDIA_DIR_ENCODING_DECODING;
    si.tx_pt = si.rx_pt = 97;
    pjmedia_vid_codec_param p;
    p.enc_fmt.size = p.dec_fmt.size = {kW, kH};
    p.enc_fmt.fps = p.dec_fmt.fps = {int(fps), 1};
    p.enc_fmt.avg_bps = p.enc_fmt.max_bps = bps;
    si.codec_param = p;
    return si;
}

struct Pair {
    mem_transport ta, tb;
    std::unique_ptr<pjmedia_vid_stream_impl> a, b;
    // a_dir: the direction of a's line (PJMEDIA_DIR_DECODING: a receive-only line, its peer holding the call).
    explicit Pair(unsigned fps = 20, bool fec = false, bool pacing = false,
                  pjmedia_dir a_dir = PJMEDIA_DIR_ENCODING_DECODING, unsigned bps = 800000, bool nack = true)
    {
        ta.peer = &tb;
        tb.peer = &ta;
        pjmedia_vid_stream_opts o;
        o.fec = fec;
        o.pacing = pacing;
        o.nack = nack;
        pjmedia_vid_stream_info ai = info(fps, bps);
        ai.dir = a_dir;
        EXPECT_EQ(pjmedia_vid_stream_impl::create(ai, &ta, nullptr, o, &a), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_vid_stream_impl::create(info(fps, bps), &tb, nullptr, o, &b), PJ_SUCCESS);
        a->start();
        b->start();
    }
    ~Pair()
    {
        ta.peer = tb.peer = nullptr;  // nothing crosses while the two streams go
        a.reset(), b.reset();
    }
    void send(unsigned n)
    {
        pjmedia_frame f;
        f.type = PJMEDIA_FRAME_TYPE_VIDEO;
        f.width = kW, f.height = kH;
        std::uint8_t* buf = f.reserve(kW * kH * 3 / 2);
        pjmedia_vid_pattern_fill(n, kW, kH, buf);
        f.size = kW * kH * 3 / 2;
        ASSERT_EQ(a->enc_port()->put_frame(f), PJ_SUCCESS);
    }
};

std::uint32_t ts_of(const std::vector<pj_uint8_t>& p) { return std::uint32_t(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7]; }

TEST(VideoStream, FirstPictureAtZeroThenOnePictureLengthApartAndEveryPacketWithin1000)
{
    struct Case {
        unsigned fps, step;
        bool fec;
    } cases[] = {{15, 6000, false}, {20, 4500, false}, {15, 6000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps) + (c.fec ? " with FEC" : ""));
        Pair pair(c.fps, c.fec);
        pair.tb.drop_rtp = true;
        for (unsigned n = 0; n < 3; ++n)
            pair.send(n);
        const auto pkts = pair.ta.packets();
        ASSERT_FALSE(pkts.empty());
        std::vector<std::uint32_t> starts;
        bool next_starts = true;
        unsigned parity = 0;
        for (const auto& p : pkts) {
            EXPECT_LE(p.size(), PJMEDIA_VID_STREAM_MAX_PKT);
            EXPECT_EQ(p[1] & 0x7f, c.fec ? PJMEDIA_VID_RED_PT : 97);
            ASSERT_GE(p.size(), 13u);
            const bool ext = p[0] & 0x10;
            const std::size_t hl = 12 + (ext ? 4 + 4 * std::size_t(p[14] << 8 | p[15]) : 0);
            ASSERT_LT(hl, p.size());
            if (c.fec && (p[hl] & 0x7f) == PJMEDIA_VID_FEC_PT) {
                ++parity;  // parity packets carry no picture description
                continue;
            }
            EXPECT_TRUE(ext) << "no picture extension";
            if (next_starts)
                starts.push_back(ts_of(p));
            next_starts = (p[1] & 0x80) != 0;
        }
        ASSERT_EQ(starts.size(), 3u);
        EXPECT_EQ(starts[0], 0u);
        EXPECT_EQ(starts[1] - starts[0], c.step);
        EXPECT_EQ(starts[2] - starts[1], c.step);
        if (c.fec) {
            EXPECT_GT(parity, 0u);
        }
        EXPECT_EQ(pair.a->counters().oversize, 0u);
    }
}

TEST(VideoStream, PicturesDecodeAtTheFarSideWithAndWithoutFec)
{
    for (bool fec : {false, true}) {
        SCOPED_TRACE(fec ? "FEC" : "plain");
        Pair pair(20, fec);
        std::vector<std::uint8_t> src(kW * kH * 3 / 2);
        unsigned got = 0;
        for (unsigned n = 0; n < 10; ++n) {
            pair.send(n);
            pjmedia_frame out;
            ASSERT_EQ(pair.b->dec_port()->get_frame(out), PJ_SUCCESS);
            if (out.type != PJMEDIA_FRAME_TYPE_VIDEO)
                continue;
            ++got;
            ASSERT_EQ(out.width, kW);
            const int num = pjmedia_vid_pattern_read(out.buf, out.width, out.height);
            ASSERT_GE(num, 0);
            pjmedia_vid_pattern_fill(unsigned(num), kW, kH, src.data());
            EXPECT_GT(pjmedia_vid_luma_psnr(src.data(), out.buf, kW, kH), 30.0);
            EXPECT_EQ(out.quality_score, 100);
        }
        EXPECT_GE(got, 9u);
        EXPECT_EQ(pair.b->counters().pictures_complete, got);
    }
}

// A lost packet breaks the chain of pictures that refer to one another: the far side shows neither the picture
// that missed it nor those after it, asks for a key frame, and shows pictures again from that key frame on. The
// source runs at its frame rate so that the request reaches the sender while it still sends.
TEST(VideoStream, APictureWithALossAndThoseAfterItWaitForAKeyFrame)
{
    struct Case {
        const char* what;
        unsigned picture, packet;  // the lost packet: this one of that picture (from 1)
    } cases[] = {{"the key frame's second packet", 0, 2}, {"a later picture's first packet", 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair(20, false, false, PJMEDIA_DIR_ENCODING_DECODING, 800000, false);  // the loss stays lost
        std::vector<std::uint8_t> src(kW * kH * 3 / 2);
        int last_shown = -1;
        bool shown_after_loss = false;
        for (unsigned n = 0; n < 200 && !shown_after_loss; ++n) {
            if (n == c.picture)
                pair.ta.drop_one = pair.ta.rtp_count + c.packet;
            pair.send(n);
            for (;;) {
                pjmedia_frame out;
                ASSERT_EQ(pair.b->dec_port()->get_frame(out), PJ_SUCCESS);
                if (out.type != PJMEDIA_FRAME_TYPE_VIDEO)
                    break;
                const int num = pjmedia_vid_pattern_read(out.buf, out.width, out.height);
                ASSERT_GE(num, 0) << "a broken picture was shown after " << last_shown;
                pjmedia_vid_pattern_fill(unsigned(num), kW, kH, src.data());
                EXPECT_GT(pjmedia_vid_luma_psnr(src.data(), out.buf, kW, kH), 30.0) << "picture " << num;
                EXPECT_NE(unsigned(num), c.picture) << "the picture that lost a packet was shown";
                last_shown = num;
                shown_after_loss = unsigned(num) > c.picture;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the source's pace, 20 a second
        }
        EXPECT_TRUE(shown_after_loss) << "no picture shown after the loss";
        EXPECT_GE(pair.b->counters().fir_sent, 1u);
        EXPECT_GE(pair.a->counters().key_frames, 2u);
    }
}

// The encoder codes at the stream's frame rate and its controller's bit rate (the plug-in opens it at 12 pictures
// a second and 400 kbit/s before the stream's rates reach it): the pictures of a second carry about that rate, and
// the far side shows them as they went in.
TEST(VideoStream, PicturesAreCodedAtTheStreamsFrameRateAndBitRate)
{
    struct Case {
        unsigned fps, bps;
    } cases[] = {{30, 600000}, {10, 250000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.bps) + " bit/s");
        Pair pair(c.fps, false, false, PJMEDIA_DIR_ENCODING_DECODING, c.bps);
        constexpr unsigned kPictures = 40;
        const unsigned changes = pair.a->target_changes();
        std::vector<std::uint8_t> src(kW * kH * 3 / 2);
        double psnr = 0;
        unsigned shown = 0;
        for (unsigned n = 0; n < kPictures; ++n) {
            pair.send(n);
            pjmedia_frame out;
            ASSERT_EQ(pair.b->dec_port()->get_frame(out), PJ_SUCCESS);
            if (out.type != PJMEDIA_FRAME_TYPE_VIDEO)
                continue;
            const int num = pjmedia_vid_pattern_read(out.buf, out.width, out.height);
            ASSERT_GE(num, 0);
            pjmedia_vid_pattern_fill(unsigned(num), kW, kH, src.data());
            psnr += pjmedia_vid_luma_psnr(src.data(), out.buf, kW, kH);
            ++shown;
        }
        const unsigned target_kbps = pair.a->target_kbps();
        ASSERT_GT(target_kbps, 0u);
        EXPECT_EQ(pair.a->target_changes(), changes) << "the controller moved while the pictures went";
        const double kbps = pair.a->counters().bytes_encoded * 8.0 / 1000 / (double(kPictures) / c.fps);
        EXPECT_GT(kbps, 0.7 * target_kbps) << "target " << target_kbps << " kbit/s";
        EXPECT_LT(kbps, 1.3 * target_kbps) << "target " << target_kbps << " kbit/s";
        ASSERT_GT(shown, 0u);
        EXPECT_GT(psnr / shown, 35.0);
    }
}

std::uint16_t seq_of(const std::vector<pj_uint8_t>& p) { return std::uint16_t(p[2] << 8 | p[3]); }

bool is_parity(const std::vector<pj_uint8_t>& p)
{
    if ((p[1] & 0x7f) != PJMEDIA_VID_RED_PT)
        return false;
    const std::size_t hl = 12 + ((p[0] & 0x10) ? 4 + 4 * std::size_t(p[14] << 8 | p[15]) : 0);
    return hl < p.size() && (p[hl] & 0x7f) == PJMEDIA_VID_FEC_PT;
}

// Paced sending: the packets of a key frame leave one by one on the sender's thread, 10 ms apart, where unpaced
// they leave in one burst. The transport notes each send a little after the sender's own stamp, and a loaded
// machine may hold one send back, so the check is that no three packets leave within 10 ms and the whole spreads
// over 9 ms a packet. The pictures still decode whole at the far side, and the RTCP sender counters book the last
// media packet sent, not a parity packet.
TEST(VideoStream, PacedSenderSpreadsPicturesAndBooksWhatItSent)
{
    struct Case {
        bool pacing, fec;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pacing ? "paced" : "unpaced") + (c.fec ? " with FEC" : ""));
        Pair pair(20, c.fec, c.pacing);
        for (unsigned n = 0; n < 3; ++n)
            pair.send(n);
        ASSERT_TRUE(oltest::waitUntil(
            [&] { return pair.ta.packets().size() == pair.a->counters().packets_sent.load(); }, 10000));
        const auto times = pair.ta.send_times();
        const auto pkts = pair.ta.packets();
        ASSERT_GE(pkts.size(), 8u) << "a key frame of the pattern fills several packets";
        std::int64_t min_three = INT64_MAX;  // the shortest time in which three packets left
        for (std::size_t i = 2; i < times.size(); ++i)
            min_three = std::min(min_three, times[i] - times[i - 2]);
        const std::int64_t span = times.back() - times.front();
        if (c.pacing) {
            EXPECT_GE(min_three, 10000) << "three packets within " << min_three << " us";
            EXPECT_GE(span, std::int64_t(pkts.size() - 1) * 9000);
        } else {
            EXPECT_LT(min_three, 10000) << "unpaced sends spread";
        }
        EXPECT_EQ(pair.a->counters().pacing_refused, 0u);

        auto last_media = std::find_if(pkts.rbegin(), pkts.rend(), [](const auto& p) { return !is_parity(p); });
        ASSERT_NE(last_media, pkts.rend());
        // the paced sender books a packet just after the transport took it: the booking may trail by a moment
        EXPECT_TRUE(oltest::waitUntil([&] { return pair.a->stat().rtp_tx_last_seq == seq_of(*last_media); }, 2000))
            << pair.a->stat().rtp_tx_last_seq << " booked, " << seq_of(*last_media) << " sent last";
        if (c.fec) {
            EXPECT_TRUE(std::any_of(pkts.begin(), pkts.end(), is_parity));
        }

        unsigned got = 0;
        ASSERT_TRUE(oltest::waitUntil(
            [&] {
                pjmedia_frame out;
                pair.b->dec_port()->get_frame(out);
                got += out.type == PJMEDIA_FRAME_TYPE_VIDEO ? 1 : 0;
                return got == 3;
            },
            5000))
            << got << " pictures decoded";
        EXPECT_EQ(pair.b->counters().pictures_complete, 3u);
    }
}

// A paused encoder queues nothing for the paced sender, and the sender's thread stops with the stream while
// packets are still queued.
TEST(VideoStream, PacedSenderStopsWithAPausedOrClosingStream)
{
    Pair pair(20, false, true);
    pair.tb.drop_rtp = true;
    pair.a->pause(PJMEDIA_DIR_ENCODING);
    pair.send(0);
    EXPECT_EQ(pair.a->counters().packets_sent, 0u);
    pair.a->resume(PJMEDIA_DIR_ENCODING);
    for (unsigned n = 0; n < 5; ++n)
        pair.send(n);
    EXPECT_GT(pair.a->counters().packets_sent, pair.ta.packets().size()) << "everything left at once";
    pair.a.reset();  // joins the sender with packets queued
    const std::size_t sent = pair.ta.packets().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // shows that nothing more leaves
    EXPECT_EQ(pair.ta.packets().size(), sent);
}

TEST(VideoStream, OperationsAnswerByState)
{
    Pair pair;
    EXPECT_EQ(pair.a->send_keyframe(), PJ_SUCCESS);
    EXPECT_EQ(pair.a->send_pause_resume_cmd(12), 0);  // no such command
    EXPECT_EQ(pair.a->send_pause_resume_cmd(5), 2);   // nothing heard from the peer yet
    pair.a->pause(PJMEDIA_DIR_ENCODING);
    EXPECT_FALSE(pair.a->is_running(PJMEDIA_DIR_ENCODING));
    EXPECT_TRUE(pair.a->is_running(PJMEDIA_DIR_DECODING));
    EXPECT_EQ(pair.a->send_keyframe(), PJ_EINVALIDOP);  // 70013
    const std::size_t before = pair.ta.packets().size();
    pair.send(0);
    EXPECT_EQ(pair.ta.packets().size(), before) << "a paused encoder sent";
    pair.a->resume(PJMEDIA_DIR_ENCODING);
    pair.send(1);
    EXPECT_GT(pair.ta.packets().size(), before);
    EXPECT_EQ(pair.a->counters().key_frames, 1u);
}

// RFC 3264 6.1: a receive-only line (the peer holds the call) sends no RTP, whatever pictures reach it, and its
// keyframe request is refused; the pictures of the peer still arrive.
TEST(VideoStream, AReceiveOnlyLineSendsNoMedia)
{
    for (const bool pacing : {false, true}) {
        SCOPED_TRACE(pacing ? "paced" : "sent at once");
        Pair pair(20, false, pacing, PJMEDIA_DIR_DECODING);
        EXPECT_NE(pair.a->send_keyframe(), PJ_SUCCESS);
        pjmedia_frame f;
        f.type = PJMEDIA_FRAME_TYPE_VIDEO;
        f.width = kW, f.height = kH;
        std::uint8_t* buf = f.reserve(kW * kH * 3 / 2);
        pjmedia_vid_pattern_fill(0, kW, kH, buf);
        f.size = kW * kH * 3 / 2;
        for (unsigned n = 0; n < 3; ++n)
            pair.a->enc_port()->put_frame(f);
        ASSERT_EQ(pair.b->enc_port()->put_frame(f), PJ_SUCCESS);
        ASSERT_TRUE(oltest::waitUntil([&] { return pair.a->counters().packets_received > 0; }));
        EXPECT_TRUE(pair.ta.packets().empty()) << pair.ta.packets().size() << " RTP packets sent";
        EXPECT_EQ(pair.a->counters().packets_sent, 0u);
    }
}

// A picture of another size opens the encoder again at that size; a picture buffer shorter than its size is
// refused without reading past it.
TEST(VideoStream, NewSizeReopensTheEncoderAndShortBuffersAreRefused)
{
    Pair pair;
    pair.tb.drop_rtp = true;
    pair.send(0);
    pjmedia_frame f;
    f.type = PJMEDIA_FRAME_TYPE_VIDEO;
    f.width = 176, f.height = 144;
    std::uint8_t* buf = f.reserve(176 * 144 * 3 / 2);
    std::fill(buf, buf + 176 * 144 * 3 / 2, 100);
    f.size = 176 * 144 * 3 / 2;
    EXPECT_EQ(pair.a->put_frame(f), PJ_SUCCESS);
    EXPECT_EQ(pair.a->counters().encoder_reopens, 1u);
    f.size -= 1;
    EXPECT_EQ(pair.a->put_frame(f), PJ_EINVAL);
}

// The call's video line comes from the codec manager: H.264 with its default parameters, the call's extra
// pairs and the factory's capability flags 0, 0, 1; the pass-through codec never on a main or slides line.
TEST(VideoStream, VideoLineFromTheCodecManager)
{
    pj::PoolPtr pool = pj::makePool("vsdp");
    pjsua_video_media_backend be;
    pjmedia_sdp_fmtp_params extra;
    extra.count = 1;
    extra.param[0] = {"resolution", "7", false};
    pjmedia_sdp_line_opts opts;
    opts.port = 4000;
    auto attrs = [](const pjmedia_sdp_media* m) {
        std::string out;
        for (unsigned i = 0; i < m->attr_count; ++i)
            out += std::string(m->attr[i]->name) + (m->attr[i]->has_value ? ":" + std::string(m->attr[i]->value) : "") +
                   "|";
        return out;
    };
    struct Case {
        int kind, enabled;
        const char* attrs;
    } cases[] = {
        {PJMEDIA_KTRL_ROLE_MAIN, 1,
         "sendrecv|content:main|label:1|rtpmap:97 H264/90000|fmtp:97 profile-level-id=4d401f; packetization-mode=1;"
         "resolution=7;efr=0;dfr=0;dadr=1;level-asymmetry-allowed=1|"},
        {PJMEDIA_KTRL_ROLE_SLIDES, 0,
         "inactive|content:slides|label:2|rtpmap:97 H264/90000|fmtp:97 profile-level-id=4d401f; packetization-mode=1;"
         "resolution=7;efr=0;dfr=0;dadr=1;level-asymmetry-allowed=1|"},
        {PJMEDIA_KTRL_ROLE_NONE, 1,
         "sendrecv|rtpmap:97 H264/90000|fmtp:97 profile-level-id=4d401f; packetization-mode=1;"
         "resolution=7;efr=0;dfr=0;dadr=1;level-asymmetry-allowed=1|"},
    };
    for (const Case& c : cases) {
        pjmedia_sdp_media* m = nullptr;
        ASSERT_EQ(be.pjmedia_endpt_create_video_sdp(pool.get(), &opts, c.kind, c.enabled, &extra, &m), PJ_SUCCESS);
        ASSERT_EQ(m->desc.fmt_count, 1u) << c.kind;
        EXPECT_EQ(m->desc.fmt[0], "97");
        EXPECT_EQ(attrs(m), c.attrs);
        EXPECT_EQ(pjmedia_sdp_media_get_bandw(m, "TIAS"), 1024000u);
    }
}

} // namespace
