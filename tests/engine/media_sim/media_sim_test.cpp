#include "media_pipeline.h"

#include "pjlib/log.h"

#include <gtest/gtest.h>

namespace {

using mediasim::channel_config;
using mediasim::pipeline;
using mediasim::pipeline_config;
using mediasim::pipeline_result;

channel_config lossy(double loss, std::uint32_t seed)
{
    channel_config c;
    c.loss = loss;
    c.reorder = 0.03;
    c.reorder_ms = 25;
    c.duplicate = 0.02;
    c.jitter_ms = 8;
    c.seed = seed;
    return c;
}

class MediaSim : public ::testing::Test {
protected:
    void SetUp() override { pj_log_set_level(1); }
    void TearDown() override { pj_log_set_level(5); }
};

// FEC alone: every FEC group that lost one media packet while its parity arrived gets that packet
// back, under random loss, reordering, duplication and jitter.
TEST_F(MediaSim, EverySingleLossInAGroupIsRebuilt)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        pipeline_config cfg;
        cfg.forward = lossy(0.05, seed);
        cfg.nack = false;
        cfg.fec_mode = 1;
        cfg.packets = 3000;
        pipeline_result r = pipeline(cfg).run();
        ASSERT_GT(r.lost.size(), 50u);
        ASSERT_GT(r.single_loss_groups, 30u);
        EXPECT_EQ(r.single_loss_rebuilt, r.single_loss_groups);
        EXPECT_TRUE(r.in_order);
        EXPECT_GT(r.played.size(), 2900u);
    }
}

// Bursts defeat one parity packet per group; retransmission on request covers them, and the
// jitter buffer still hands packets out in order.
TEST_F(MediaSim, FecAndNackTogetherRecoverBursts)
{
    pipeline_config cfg;
    cfg.forward = lossy(0.03, 11);
    cfg.forward.burst_start = 0.01;
    cfg.forward.burst_len = 3;
    cfg.fec_mode = 1;
    cfg.nack = true;
    cfg.rtt_ms = 100;
    cfg.packets = 3000;
    pipeline_result r = pipeline(cfg).run();
    ASSERT_GT(r.lost.size(), 100u);
    EXPECT_GE(double(r.recovered()), 0.95 * double(r.lost.size()));
    EXPECT_EQ(r.single_loss_rebuilt, r.single_loss_groups);
    EXPECT_TRUE(r.in_order);
    EXPECT_LT(r.skipped, r.lost.size() - r.recovered() + 5);
}

// Without loss nothing is rebuilt or requested and every packet plays once, in order.
TEST_F(MediaSim, CleanNetworkPlaysEverything)
{
    pipeline_config cfg;
    cfg.forward.jitter_ms = 5;
    cfg.forward.seed = 5;
    cfg.packets = 500;
    pipeline_result r = pipeline(cfg).run();
    EXPECT_TRUE(r.lost.empty());
    EXPECT_TRUE(r.rebuilt.empty());
    EXPECT_EQ(r.played.size(), 500u);
    EXPECT_EQ(r.skipped, 0u);
    EXPECT_TRUE(r.in_order);
}

} // namespace
