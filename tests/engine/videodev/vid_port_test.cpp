// The virtual device's checks of application pictures, the capture port's canvas fitting, the tee's
// conversions, the converter, and the clock and event thread lifetimes.
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/vid_port.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// A destination that keeps what was put into it.
struct recorder : pjmedia_frame_port {
    recorder(pj_uint32_t f = PJMEDIA_VID_FMT_I420, unsigned w = 0, unsigned h = 0) { fmt_id = f, width = w, height = h; }
    pj_status_t put_frame(const pjmedia_frame& f) override
    {
        std::lock_guard l(m);
        sizes.emplace_back(f.width, f.height);
        changed.push_back(f.size_changed);
        fmts.push_back(f.fmt_id);
        bytes.push_back(f.size);
        return PJ_SUCCESS;
    }
    std::size_t count()
    {
        std::lock_guard l(m);
        return sizes.size();
    }
    std::mutex m;
    std::vector<std::pair<unsigned, unsigned>> sizes;
    std::vector<bool> changed;
    std::vector<pj_uint32_t> fmts;
    std::vector<std::size_t> bytes;
};

TEST(VirtualVideoDevice, ApplicationPicturesAreCheckedAgainstTheirFormatAndSize)
{
    struct Case {
        const char* name;
        int code;
        unsigned w, h;
        long delta;  // bytes given minus bytes needed
        pj_status_t want;
    } cases[] = {
        {"I420 exact", 6, 352, 288, 0, PJ_SUCCESS},
        {"I420 one byte short", 6, 352, 288, -1, PJ_EINVAL},
        {"I420 one byte long", 6, 352, 288, 1, PJ_EINVAL},
        {"I420 odd width", 6, 351, 288, 0, PJ_EINVAL},
        {"NV21 odd height", 8, 352, 287, 0, PJ_EINVAL},
        {"YUY2 odd width", 4, 351, 288, 0, PJ_EINVAL},
        {"BGRA exact", 3, 320, 240, 0, PJ_SUCCESS},
        {"RGB3 odd sizes", 2, 33, 17, 0, PJ_SUCCESS},
        {"unknown format 0", 0, 352, 288, 0, PJ_EINVAL},
        {"unknown format 11", 11, 352, 288, 0, PJ_EINVAL},
        {"zero height", 6, 352, 0, 0, PJ_EINVAL},
    };
    pjmedia_vid_port_cfg cfg;
    cfg.dir = PJMEDIA_VID_PORT_DIR_CAPTURE;
    pjmedia_vid_port_impl port(cfg);
    recorder out;
    port.connect(&out);
    // without a started capture port a good picture has nowhere to go
    std::vector<std::uint8_t> buf(352 * 288 * 4 + 16);
    EXPECT_EQ(virtual_vid::instance().push(6, 352, 288, 0, buf.data(), 352 * 288 * 3 / 2), PJ_ENOTFOUND);
    ASSERT_EQ(port.start(), PJ_SUCCESS);
    for (const Case& c : cases) {
        const std::size_t need = pjmedia_vid_picture_bytes(pjmedia_vid_app_format(c.code), c.w, c.h);
        const std::size_t size = c.want == PJ_SUCCESS ? need : std::size_t(long(need ? need : 1000) + c.delta);
        EXPECT_EQ(virtual_vid::instance().push(c.code, c.w, c.h, 0, buf.data(), size), c.want) << c.name;
    }
    EXPECT_TRUE(oltest::waitUntil([&] { return out.count() >= 1; }));
    port.stop_fast();
}

// Pictures are fitted into the canvas; the picture after a change of the fitted size is marked size-changed,
// once.
TEST(CapturePort, PicturesFitTheCanvasAndASizeChangeIsMarkedOnce)
{
    pjmedia_vid_port_cfg cfg;
    cfg.dir = PJMEDIA_VID_PORT_DIR_CAPTURE;
    pjmedia_vid_port_impl port(cfg);
    recorder out;
    port.connect(&out);
    port.set_enc_canvas(352, 288, false, PJMEDIA_VID_FMT_I420, false);
    ASSERT_EQ(port.start(), PJ_SUCCESS);
    struct Step {
        unsigned w, h, want_w, want_h;
        bool changed;
    } steps[] = {
        {352, 288, 352, 288, false},
        {704, 576, 352, 288, false},  // shrunk into the canvas: the same size
        {176, 144, 176, 144, true},   // smaller fits as it is: a new size
        {176, 144, 176, 144, false},
        {1280, 720, 320, 180, true},  // the aspect kept, in the clamp's exact steps
    };
    std::vector<std::uint8_t> pic;
    for (const Step& s : steps) {
        const std::size_t before = out.count();
        pic.assign(std::size_t{s.w} * s.h * 3 / 2, 90);
        ASSERT_EQ(virtual_vid::instance().push(6, s.w, s.h, 0, pic.data(), pic.size()), PJ_SUCCESS);
        ASSERT_TRUE(oltest::waitUntil([&] { return out.count() > before; }));
    }
    port.stop_fast();
    ASSERT_EQ(out.sizes.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.sizes[i].first, steps[i].want_w);
        EXPECT_EQ(out.sizes[i].second, steps[i].want_h);
        EXPECT_EQ(out.changed[i], steps[i].changed);
    }
}

// Destinations of one format and size share one conversion; a destination with the picture's own format
// takes it as it is.
TEST(VideoTee, OneConversionPerDistinctDestinationFormat)
{
    pjmedia_vid_tee_impl tee(8);
    recorder same(PJMEDIA_VID_FMT_I420, 352, 288), small1(PJMEDIA_VID_FMT_I420, 176, 144),
        small2(PJMEDIA_VID_FMT_I420, 176, 144), bgra(PJMEDIA_VID_FMT_BGRA, 352, 288), any(PJMEDIA_VID_FMT_I420, 0, 0);
    for (recorder* r : {&same, &small1, &bgra, &small2, &any})
        ASSERT_EQ(tee.add_dst(r, 0), PJ_SUCCESS);
    pjmedia_frame f;
    f.type = PJMEDIA_FRAME_TYPE_VIDEO;
    f.width = 352, f.height = 288;
    std::uint8_t* b = f.reserve(352 * 288 * 3 / 2);
    pjmedia_vid_pattern_fill(7, 352, 288, b);
    f.size = 352 * 288 * 3 / 2;
    ASSERT_EQ(tee.put_frame(f), PJ_SUCCESS);
    EXPECT_EQ(tee.conversions(), 2u);  // 176x144 I420 once, BGRA once
    EXPECT_EQ(small1.sizes.at(0), std::make_pair(176u, 144u));
    EXPECT_EQ(small2.sizes.at(0), std::make_pair(176u, 144u));
    EXPECT_EQ(bgra.bytes.at(0), 352u * 288 * 4);
    EXPECT_EQ(same.bytes.at(0), f.size);
    EXPECT_EQ(any.sizes.at(0), std::make_pair(352u, 288u));
    ASSERT_EQ(tee.remove_dst(&small1), PJ_SUCCESS);
    EXPECT_EQ(tee.remove_dst(&small1), PJ_ENOTFOUND);
}

TEST(Converter, RoundTripKeepsThePictureAndShortSourcesAreRefused)
{
    pjmedia_converter to_bgra, back;
    pjmedia_frame src;
    src.type = PJMEDIA_FRAME_TYPE_VIDEO;
    src.width = 352, src.height = 288;
    std::uint8_t* b = src.reserve(352 * 288 * 3 / 2);
    pjmedia_vid_pattern_fill(3, 352, 288, b);
    src.size = 352 * 288 * 3 / 2;
    pjmedia_frame mid, out;
    mid.fmt_id = PJMEDIA_VID_FMT_BGRA;
    mid.width = 352, mid.height = 288;
    ASSERT_EQ(to_bgra.convert(src, mid), PJ_SUCCESS);
    out.fmt_id = PJMEDIA_VID_FMT_I420;
    out.width = 352, out.height = 288;
    ASSERT_EQ(back.convert(mid, out), PJ_SUCCESS);
    EXPECT_GT(pjmedia_vid_luma_psnr(src.buf, out.buf, 352, 288), 35.0);
    EXPECT_EQ(pjmedia_vid_pattern_read(out.buf, 352, 288), 3);
    src.size -= 1;
    EXPECT_EQ(to_bgra.convert(src, mid), PJ_EINVAL);
    src.size += 1;
    src.fmt_id = 0;
    EXPECT_EQ(to_bgra.convert(src, mid), PJ_ENOTSUP);
}

// Stopping waits for a tick in progress and joins: nothing the tick uses goes while it runs.
TEST(PortClock, StopWaitsForTheTickInProgress)
{
    std::atomic<bool> inside{false}, finished{false};
    std::atomic<int> ticks{0};
    // The tick runs until the stop has begun (the clock no longer says it runs), so the stop meets it inside.
    pjmedia_clock clock(1000, [&] {
        inside = true;
        ++ticks;
        EXPECT_TRUE(oltest::waitUntil([&] { return !clock.running(); }));
        finished = true;
        inside = false;
    });
    ASSERT_EQ(clock.start(), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return inside.load(); }));
    EXPECT_EQ(pjmedia_clock_stop_fast(&clock), PJ_SUCCESS);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(inside);
    const int after = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // shows that no tick follows
    EXPECT_EQ(ticks, after);
    EXPECT_FALSE(clock.running());
}

TEST(EventThread, RunsPostedJobsAndMissingThreadsAnswer70004)
{
    std::atomic<int> runs{0};
    pjmedia_event_thread et([&] { ++runs; });
    ASSERT_EQ(pjmedia_event_thread_start(&et), PJ_SUCCESS);
    for (int i = 0; i < 3; ++i)
        pjmedia_event_thread_post(&et);
    EXPECT_TRUE(oltest::waitUntil([&] { return runs == 3; }));
    EXPECT_EQ(pjmedia_event_thread_stop(&et), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_event_thread_post(nullptr), PJ_EINVAL);
    EXPECT_EQ(pjmedia_event_thread_start(nullptr), PJ_EINVAL);
    EXPECT_EQ(pjmedia_clock_stop_fast(nullptr), PJ_EINVAL);
}

} // namespace
