#include "pjmedia/jbuf.h"

#include "pjmedia/errno.h"
#include "pjmedia/vid_enc_param.h"

#include <gtest/gtest.h>

namespace {

class JbufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pjm::enc_param_store_reset();
        ASSERT_EQ(pjmedia_jbuf_create(clock, "jb", 2000, 40, 1000, &jb), PJ_SUCCESS);
        pjmedia_jbuf_set_discard(jb, PJMEDIA_JB_DISCARD_NONE);
    }
    void TearDown() override { pjmedia_jbuf_destroy(jb); }

    pj_status_t put(int seq, pj_uint32_t ts = 0, pj_bool_t* discarded = nullptr, unsigned len = 10)
    {
        pjmedia_jb_rtp_pkg pkg;
        pkg.seq = pj_uint16_t(seq);
        pkg.ts = ts;
        pkg.payload = payload;
        pkg.payload_len = len;
        payload[0] = pj_uint8_t(seq);
        return pjmedia_jbuf_put_rtp_pkg(jb, pkg, discarded);
    }

    pjm::manual_clock clock;
    pjmedia_jbuf* jb = nullptr;
    pj_uint8_t payload[2100] = {};
};

TEST_F(JbufTest, WrapStoresConsecutiveSlots)
{
    for (int s : {65534, 65535, 0, 1})
        ASSERT_EQ(put(s), PJ_SUCCESS);
    EXPECT_EQ(jb->size, 4u);
    for (unsigned k = 0; k < 4; ++k) {
        pjmedia_jb_slot_desc d;
        int seq = 0;
        ASSERT_EQ(pjmedia_jbuf_peek2(jb, k, &d, &seq), PJMEDIA_JB_NORMAL_FRAME);
        EXPECT_EQ(pj_uint16_t(seq), pj_uint16_t(65534 + k));
        EXPECT_EQ(d.seq, pj_uint16_t(65534 + k));
    }
}

TEST_F(JbufTest, ReorderBeforeOriginMovesHead)
{
    ASSERT_EQ(put(1000), PJ_SUCCESS);
    unsigned head = jb->head;
    ASSERT_EQ(put(950), PJ_SUCCESS);
    EXPECT_EQ(jb->origin, 950);
    EXPECT_EQ(jb->head, head - 50);
    EXPECT_EQ(jb->size, 51u);
    pjmedia_jb_slot_desc d;
    EXPECT_EQ(pjmedia_jbuf_peek2(jb, 1, &d, nullptr), PJMEDIA_JB_MISSING_FRAME);

    // Once frames were taken, an older packet is too late.
    pjmedia_jbuf_remove_frame(jb, 1);
    EXPECT_EQ(put(940), PJ_ETOOSMALL);
}

TEST_F(JbufTest, JumpsMakeRoomOrReset)
{
    for (int s = 100; s < 1100; ++s)
        ASSERT_EQ(put(s), PJ_SUCCESS);
    EXPECT_EQ(jb->size, 1000u);
    // 1500 ahead of the origin with capacity 1000: 501 removed from the head, then stored.
    ASSERT_EQ(put(1600), PJ_SUCCESS);
    EXPECT_EQ(jb->origin, 601);
    EXPECT_EQ(jb->size, 1000u);
    // 4000 ahead: the list starts again around the packet.
    ASSERT_EQ(put(5601), PJ_SUCCESS);
    EXPECT_EQ(jb->origin, 5601);
    EXPECT_EQ(jb->size, 1u);
    EXPECT_EQ(jb->head, 100u);
}

TEST_F(JbufTest, RefusedPackets)
{
    ASSERT_EQ(put(7), PJ_SUCCESS);
    pj_bool_t discarded = PJ_FALSE;
    EXPECT_EQ(put(7, 0, &discarded), PJ_EEXISTS);
    EXPECT_TRUE(discarded);
    EXPECT_EQ(jb->discard, 1u);
    EXPECT_EQ(put(8, 0, &discarded, 2001), PJ_ETOOBIG);
    EXPECT_TRUE(discarded);
    EXPECT_EQ(jb->discard, 2u);
    // A packet 150 behind the origin is a late straggler, not a wrap: refused, and the queued packets stay.
    pjmedia_jbuf_reset(jb);
    put(1000);
    put(1001);
    EXPECT_EQ(put(850), PJ_ETOOSMALL);
    EXPECT_EQ(jb->origin, 1000);
    EXPECT_EQ(pjmedia_jbuf_eff_size(jb), 2u);
    // A straggler from before the wrap, after the origin crossed zero, is too late (not a reset).
    pjmedia_jbuf_reset(jb);
    for (int s : {65530, 65531, 0, 1, 2})
        put(s);
    EXPECT_EQ(jb->size, 9u);
    pjmedia_jbuf_remove_frame(jb, 7);  // origin now past zero
    EXPECT_EQ(jb->origin, 1);
    EXPECT_EQ(put(65533), PJ_ETOOSMALL);
    EXPECT_EQ(jb->size, 2u);
}

TEST_F(JbufTest, AdaptivePrefetch)
{
    ASSERT_EQ(put(100), PJ_SUCCESS);
    int before = jb->prefetch;  // 6
    // A gap of 40 raises by 30, capped by the store's maximum (30).
    ASSERT_EQ(put(141), PJ_SUCCESS);
    EXPECT_EQ(jb->prefetch, std::min(before + 30, 30));
    int p = jb->prefetch;
    for (int s = 142; s < 147; ++s)
        put(s);
    EXPECT_EQ(jb->prefetch, p - 1);
}

TEST_F(JbufTest, BufferedDurationAndPeekTypes)
{
    EXPECT_EQ(pjmedia_jbuf_buffered_ms(jb), 0u);
    put(10, 1000);
    put(12, 10000);
    EXPECT_EQ(pjmedia_jbuf_buffered_ms(jb), 100u);
    pjmedia_jb_slot_desc d;
    EXPECT_EQ(pjmedia_jbuf_peek2(jb, 1, &d, nullptr), PJMEDIA_JB_MISSING_FRAME);
    EXPECT_EQ(pjmedia_jbuf_peek2(jb, 3, &d, nullptr), PJMEDIA_JB_ZERO_EMPTY_FRAME);
    const pj_uint8_t* p = nullptr;
    ASSERT_EQ(pjmedia_jbuf_peek(jb, 2, &p, &d), PJMEDIA_JB_NORMAL_FRAME);
    EXPECT_EQ(p[0], 12);
    EXPECT_EQ(pjmedia_jbuf_remove_frame(jb, 2), 2u);
    EXPECT_EQ(pjmedia_jbuf_get_seq(jb, 0), 12);
}

TEST_F(JbufTest, RetransmissionWait)
{
    ASSERT_EQ(pjmedia_jbuf_set_retransmission_wait_time(jb, 155, 3), PJ_SUCCESS);
    EXPECT_TRUE(pjmedia_jbuf_is_waiting_retransmission(jb));
    pjmedia_jbuf_set_retransmission_wait_time(jb, 400, 1);  // ignored while one runs
    EXPECT_EQ(jb->retrans_wait_ms, 155);
    EXPECT_EQ(jb->retrans_wait_count, 4u);
    clock.advance_ms(155);
    EXPECT_FALSE(pjmedia_jbuf_is_waiting_retransmission(jb));
    pjmedia_jbuf_set_retransmission_wait_time(jb, 1001, 1);  // above the limit: no wait
    EXPECT_FALSE(pjmedia_jbuf_is_waiting_retransmission(jb));
    pjmedia_jbuf_set_retransmission_wait_time(jb, 100, 6);
    EXPECT_FALSE(pjmedia_jbuf_is_waiting_retransmission(jb));
}

TEST_F(JbufTest, ReceiveBitrateAndGaps)
{
    pj_int64_t t0 = clock.now_ms();
    EXPECT_EQ(pjmedia_jbuf_get_rx_bitrate_avg(jb), -1);
    for (int w = 1; w <= 3; ++w) {
        pjmedia_jbuf_add_rx_bytes(jb, t0 + (w - 1) * 1000 + 10, 12500 * unsigned(w));
        pjmedia_jbuf_add_rx_bytes(jb, t0 + w * 1000, 0);
    }
    EXPECT_EQ(pjmedia_jbuf_get_rx_bitrate(jb, nullptr), 300u);
    EXPECT_EQ(pjmedia_jbuf_get_rx_bitrate_avg(jb), 200);

    put(1);
    clock.advance_ms(30);
    put(2);
    clock.advance_ms(80);
    put(3);
    EXPECT_EQ(pjmedia_jbuf_max_gap(jb), 80u);
    EXPECT_TRUE(pjmedia_jbuf_first_get(jb));
    EXPECT_FALSE(pjmedia_jbuf_first_get(jb));
}

// The spacing of the progressive discard, 20 ms frames (minimum shrink gap 200 / 20 = 10).
TEST(JbufDiscard, ProgressiveDistance)
{
    struct Case {
        const char* name;
        int burst, overflow, dist;
    } cases[] = {
        {"burst 1 spreads 4 over 2000 ms", 1, 4, 2000 / 20 / 4},
        {"burst 0 counts as 1", 0, 4, 25},
        {"burst 100 spreads 10 over 10000 ms", 100, 10, 10000 / 20 / 10},
        {"burst above 100 counts as 100", 250, 10, 50},
        {"burst 50 lies between", 50, 5, (2000 + 49 * 8000 / 99) / 20 / 5},
        {"never closer than the minimum shrink gap", 1, 50, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pjmedia_jbuf_discard_distance(20, 10, c.burst, c.overflow), c.dist) << c.name;
}

// A sender slightly faster than the reader (11 packets for every 10 taken): without discarding the buffer
// would grow by 100 packets; the progressive discard keeps it small, never hands out a discarded
// packet and keeps the order.
TEST(JbufDiscard, ProgressiveKeepsADriftingBufferSmall)
{
    pjm::enc_param_store_reset();
    pjm::manual_clock clock;
    pjmedia_jbuf* jb = nullptr;
    ASSERT_EQ(pjmedia_jbuf_create(clock, "jb", 2000, 20, 1000, &jb), PJ_SUCCESS);
    ASSERT_EQ(jb->discard_algo, PJMEDIA_JB_DISCARD_PROGRESSIVE);
    ASSERT_EQ(jb->min_shrink_gap, 10);
    pj_uint8_t payload[4] = {};
    int seq = 0, last_taken = -1;
    unsigned taken = 0, skipped = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        for (int k = 0; k < (cycle % 10 == 9 ? 2 : 1); ++k) {
            ASSERT_EQ(pjmedia_jbuf_put_frame(jb, payload, sizeof payload, 0, pj_uint16_t(seq++), nullptr),
                      PJ_SUCCESS);
            clock.advance_ms(10);
        }
        pjmedia_jb_slot_desc d;
        int s = 0;
        if (pjmedia_jbuf_peek2(jb, 0, &d, &s) == PJMEDIA_JB_NORMAL_FRAME) {
            ASSERT_GT(s, last_taken);
            skipped += unsigned(s - last_taken - 1);
            last_taken = s;
            ++taken;
        }
        pjmedia_jbuf_remove_frame(jb, 1);
    }
    EXPECT_EQ(seq, 1100);
    EXPECT_LE(pjmedia_jbuf_eff_size(jb), 20u);
    EXPECT_GE(skipped, 80u);
    EXPECT_EQ(jb->burst.max, 2);
    EXPECT_EQ(jb->delay.min, 10);  // each packet waits one 10 ms step before it is taken
    pjmedia_jbuf_destroy(jb);
}

} // namespace
