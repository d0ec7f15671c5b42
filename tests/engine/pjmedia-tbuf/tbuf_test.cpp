/*
 * Tests the paced send buffer for RTP video packets by running its sender by hand against fakes. A
 * test queues packets with put, adjusts the buffer's timing fields or the clock, scripts the
 * transport's answers, then calls pjmedia_tbuf_run_once and checks what was sent, what stayed
 * queued and which counters moved. Time comes from a manual clock shared through the fixture, so
 * pacing results are exact numbers of milliseconds. The last test instead starts the real sender
 * thread, which is why the transport fake takes a lock.
 */
#include "pjmedia-tbuf/tbuf.h"

#include "media_fakes.h"
#include "pjlib/log.h"
#include "pjmedia/seq.h"
#include "pjmedia/vid_enc_param.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

namespace {

using mediatest::bytes;
using mediatest::rtp_packet;

// Answers each op-key send with the next scripted status (0 when the script is empty).
struct Transport : pjmedia_transport {
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtp_with_opkey(op_key* key, const void* pkt, pj_size_t size) override
    {
        std::lock_guard<std::mutex> g(m);
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        pj_status_t st = PJ_SUCCESS;
        if (!script.empty()) {
            st = script.front();
            script.pop_front();
        }
        // A pending send counts as accepted, so its bytes are recorded at once. Busy and error
        // results leave sent untouched, which lets tests tell a retry from a duplicate.
        if (st == PJ_SUCCESS || st == PJ_EPENDING)
            sent.emplace_back(p, p + size);
        // Kept so that a test can complete the send later through this key.
        if (st == PJ_EPENDING)
            pending = key;
        ++calls;
        return st;
    }
    std::mutex m;
    std::deque<pj_status_t> script;
    std::vector<bytes> sent;
    op_key* pending = nullptr;
    std::atomic<int> calls{0};
};

// Records timer requests without ever firing them. A test reads the newest entry and calls
// pjmedia_tbuf_on_timer itself once it has moved the clock.
struct Timers : pjmedia_tbuf_timers {
    bool schedule(int id, unsigned delay) override
    {
        scheduled.push_back({id, int(delay)});
        return true;
    }
    void cancel(int) override {}
    std::vector<std::pair<int, int>> scheduled;
};

class TbufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pj_log_set_level(1);
        pjm::enc_param_store_reset();
        rtcp = std::make_unique<pjmedia_rtcp_session>();
        pjmedia_rtcp_session_init(rtcp.get(), &clock, &stream, pjmedia_rtcp_session_setting{});
        // The links hold addresses of fixture members, so the buffer works on the same variables
        // the tests set and check. They must outlive it, hence the destroy in TearDown.
        tp = &transport;
        links.tp = &tp;
        links.tx_fail = &tx_fail;
        links.enc_paused = &paused;
        links.rtcp = rtcp.get();
        links.first_seq = &first_seq;
        links.enc_seq = &enc_seq;
        links.enc_ts = &enc_ts;
        links.send_fir = [this] { ++firs; };
    }
    void TearDown() override
    {
        // Null when a test has already destroyed the buffer, because the destroy call clears the
        // pointer.
        if (tb)
            pjmedia_tbuf_destroy(&tb);
        pj_log_set_level(5);
    }
    void create(bool thread = false) { ASSERT_EQ(pjmedia_tbuf_create(clock, links, &timers, thread, &tb), PJ_SUCCESS); }
    // len is the whole packet including the 12-byte RTP header, so 200 means a payload of 188. A
    // len below 12 would wrap around.
    void put(pj_uint16_t seq, unsigned len = 1200, pj_uint32_t ts = 0)
    {
        bytes p = rtp_packet(seq, len - 12, 100, ts);
        ASSERT_EQ(pjmedia_tbuf_put(tb, p.data(), unsigned(p.size())), 0);
    }
    // Bytes 2 and 3 of an RTP header hold the sequence number in network byte order.
    pj_uint16_t sent_seq(size_t i) { return pjm::get_be16(transport.sent[i].data() + 2); }

    // Starts well above zero so that tests can place timestamps seconds in the past.
    pjm::manual_clock clock{100000};
    mediatest::fake_stream stream{clock};
    std::unique_ptr<pjmedia_rtcp_session> rtcp;
    Transport transport;
    pjmedia_transport* tp = nullptr;
    Timers timers;
    unsigned tx_fail = 0;
    std::atomic<bool> paused{false};
    // The two start out different, so a first_seq of 77 can only have been copied from enc_seq.
    pj_uint16_t first_seq = 0, enc_seq = 77;
    pj_uint32_t enc_ts = 0;
    int firs = 0;
    pjmedia_tbuf_links links;
    pjmedia_tbuf* tb = nullptr;
};

TEST_F(TbufTest, PacingWaitFollowsTheBand)
{
    struct Case {
        const char* name;
        int band;
        unsigned len;
        pj_int64_t elapsed;
        pj_int64_t wait;
    };
    // The wait is the packet's time at the band's rate less the time already elapsed: 1200 * 8 /
    // 225 gives 42 ms, minus 10 leaves 32. With 45 ms elapsed nothing is left to wait, marked here
    // by -1.
    const Case cases[] = {
        {"band 0: 225 kbit/s, 1200 bytes need 42 ms", 0, 1200, 10, 32},
        {"band 300: 450 kbit/s, 1200 bytes need 21 ms", 300, 1200, 10, 11},
        {"enough time passed: sent at once", 0, 1200, 45, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (tb)
            pjmedia_tbuf_destroy(&tb);
        transport.sent.clear();
        create();
        set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, c.band);
        put(1, c.len);
        // Poses as a buffer that sent its last packet c.elapsed ago, with no saved credit and a
        // window that has just opened, so only the band and the elapsed time decide the wait.
        tb->first_send_done = true;
        tb->window_start_ms = clock.now_ms();
        tb->last_send_ms = clock.now_ms() - c.elapsed;
        tb->credit_ms = 0;
        pjmedia_tbuf_run_once(tb);
        if (c.wait < 0) {
            EXPECT_EQ(transport.sent.size(), 1u);
        } else {
            EXPECT_TRUE(transport.sent.empty());
            EXPECT_EQ(tb->wait_ms, c.wait);
            EXPECT_EQ(timers.scheduled.back(), (std::pair<int, int>{PJMEDIA_TBUF_TIMER_PACING, int(c.wait)}));
            // The timer's job clears the wait and the packet goes out on the next pass.
            clock.advance_ms(c.wait);
            pjmedia_tbuf_on_timer(tb, PJMEDIA_TBUF_TIMER_PACING);
            pjmedia_tbuf_run_once(tb);
            EXPECT_EQ(transport.sent.size(), 1u);
        }
    }
}

TEST_F(TbufTest, AfterTheFirstSecondALongQueueGoesUnpacedTenMsApart)
{
    create();
    set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, 300);  // R = 450: 10 x 1200 bytes = 213 ms
    for (int i = 0; i < 10; ++i)
        put(pj_uint16_t(i));
    tb->first_send_done = true;
    tb->window_start_ms = clock.now_ms() - 2000;
    pj_int64_t start = clock.now_ms();
    pjmedia_tbuf_run_once(tb);
    // Unpaced while the queue holds more than 100 ms at R, then paced again.
    EXPECT_GE(tb->stats.unpaced, 5u);
    // Five queued packets still need 106 ms at 450 kbit/s and four need 85, so the 100 ms limit is
    // crossed only after several unpaced sends.
    ASSERT_GE(transport.sent.size(), 6u);
    // One pass sends them all and moves the manual clock itself, by 10 ms between neighbours: six
    // packets take 50 ms.
    EXPECT_EQ(clock.now_ms() - start, pj_int64_t(10 * (transport.sent.size() - 1)));
}

TEST_F(TbufTest, HopelessQueueIsFlushedWithAKeyFrame)
{
    create();
    set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, 150);
    transport.script.push_back(PJ_EBUSY);
    put(0);
    pjmedia_tbuf_run_once(tb);  // first send: the ten-second window starts; busy keeps it queued
    for (int i = 1; i < 40; ++i)
        put(pj_uint16_t(i));  // 48000 bytes: 2560 ms at 150 kbit/s
    clock.advance_ms(10001);
    pjmedia_tbuf_run_once(tb);
    EXPECT_EQ(tb->stats.flushes, 1u);
    EXPECT_EQ(tb->queued, 0u);
    int kf = 0;
    // SetUp reset the parameter store, so the 1 read here comes from the flush.
    get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KEYFRAME, &kf);
    EXPECT_EQ(kf, 1);
}

TEST_F(TbufTest, BusyKeepsThePacketFirstInLine)
{
    create();
    put(5);
    put(6);
    transport.script = {PJ_EBUSY};
    pjmedia_tbuf_run_once(tb);
    EXPECT_EQ(tb->stats.busy, 1u);
    EXPECT_EQ(tb->queued, 2u);
    // Long enough that pacing can't hold back the retry.
    clock.advance_ms(100);
    pjmedia_tbuf_run_once(tb);
    ASSERT_FALSE(transport.sent.empty());
    EXPECT_EQ(sent_seq(0), 5);
    // A failure counts as a video error and keeps the packet too.
    tb->wait_pending = false;
    clock.advance_ms(100);
    transport.script = {PJ_EINVAL};
    // Taken after the retry, since that pass already changed both numbers. Packet 6 must still be
    // queued here, or the scripted failure would never be used.
    size_t before = transport.sent.size();
    unsigned queued = tb->queued;
    pjmedia_tbuf_run_once(tb);
    EXPECT_EQ(tb->stats.video_errors, 1u);
    EXPECT_EQ(tb->queued, queued);
    EXPECT_EQ(transport.sent.size(), before);
}

TEST_F(TbufTest, PutRefusals)
{
    create();
    // With the header this makes 1501 bytes.
    bytes big = rtp_packet(1, 1500 - 11, 100);
    EXPECT_EQ(pjmedia_tbuf_put(tb, big.data(), unsigned(big.size())), 1);
    bytes bad = rtp_packet(1, 20, 100);
    // The top two bits are the RTP version: 0x40 gives 1 where 2 is required.
    bad[0] = 0x40;
    EXPECT_EQ(pjmedia_tbuf_put(tb, bad.data(), unsigned(bad.size())), 1);
    paused = true;
    bytes ok = rtp_packet(1, 20, 100);
    EXPECT_EQ(pjmedia_tbuf_put(tb, ok.data(), unsigned(ok.size())), 1);
    paused = false;
    EXPECT_EQ(pjmedia_tbuf_put(tb, ok.data(), unsigned(ok.size())), 0);
    // Slot 0 holds the accepted packet, so the refusals used up no record. The type is read from
    // the low five bits of the second payload byte.
    EXPECT_EQ(tb->records[0].nal, ok[13] & 0x1f);
}

TEST_F(TbufTest, PictureTrackingAndKeyFrameJob)
{
    create();
    put(1, 200, 3000);
    put(2, 200, 3000);
    put(3, 200, 6000);
    tb->first_send_done = true;
    tb->window_start_ms = clock.now_ms() - 5000;
    // Bounded, so a packet that never leaves fails the check below instead of hanging the test.
    for (int i = 0; i < 5 && tb->queued; ++i) {
        pjmedia_tbuf_run_once(tb);
        clock.advance_ms(20);
    }
    EXPECT_EQ(tb->queued, 0u);
    EXPECT_EQ(first_seq, 77);  // the new picture took the encoding header's number
    EXPECT_EQ(rtcp->stat.tx.pkt, 3u);
    // Only payload is counted: 200 - 12 = 188 for each packet.
    EXPECT_EQ(rtcp->stat.tx.bytes, 3u * 188);
    pjmedia_tbuf_post_keyframe_request(tb);
    pjmedia_tbuf_run_once(tb);
    EXPECT_EQ(firs, 1);
}

bool wait_until(const std::function<bool()>& cond) { return oltest::waitUntil(cond, 5000); }

TEST_F(TbufTest, PendingSendBlocksTheThreadUntilCompletion)
{
    create(true);
    transport.script = {PJ_EPENDING};
    put(9);
    ASSERT_TRUE(wait_until([&] { return tb->waiting.load(); }));
    // The sender thread is running: the count is read under the buffer's lock.
    auto queued = [this] {
        unsigned n = 0;
        pjmedia_tbuf_get_stat(tb, nullptr, &n, nullptr);
        return n;
    };
    // A pending packet stays in the queue until its key completes.
    EXPECT_EQ(queued(), 1u);
    {
        // The sender thread writes pending under this lock.
        std::lock_guard<std::mutex> g(transport.m);
        ASSERT_NE(transport.pending, nullptr);
        pj_ioqueue_op_key_complete(&transport.pending->key, 1200);
    }
    ASSERT_TRUE(wait_until([&] { return !tb->waiting.load() && queued() == 0; }));
    EXPECT_EQ(tb->stats.pending, 1u);

    // Destroying the buffer wakes a thread that still waits on its key.
    transport.script = {PJ_EPENDING};
    // Moves past the pacing delay so the thread reaches the second pending send.
    clock.advance_ms(100);
    put(10);
    ASSERT_TRUE(wait_until([&] { return tb->waiting.load(); }));
    // This key is never completed, so returning at all proves that destroy released the waiting
    // thread.
    pjmedia_tbuf_destroy(&tb);
    EXPECT_EQ(tb, nullptr);
}

} // namespace
