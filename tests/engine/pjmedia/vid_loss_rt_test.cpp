/*
 * Feeds sequence numbers to the video loss counter and checks the loss fraction and lost count it
 * reports. The fraction is lost * 256 / expected, rounded down, over the numbers seen since the
 * last get, and each get closes a period. The table uses a fresh counter per case, while the last
 * test keeps one counter to check what carries over.
 */
#include "pjmedia/vid_loss_rt.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace {

struct Report {
    int fraction;
    int lost;
};

Report run(std::initializer_list<int> win1, std::initializer_list<int> win2 = {})
{
    auto c = std::make_unique<pjsua_vid_loss_rt>();
    pjsua_vid_loss_rt_create(c.get());
    for (int s : win1)
        pjsua_vid_loss_rt_add(c.get(), pj_uint16_t(s));
    for (int s : win2)
        pjsua_vid_loss_rt_add2(c.get(), pj_uint16_t(s));
    // Starts at an impossible count, so a get that leaves the output unwritten fails the
    // comparison.
    pj_int32_t lost = -99;
    int fraction = pjsua_vid_loss_rt_get(c.get(), &lost);
    return {fraction, lost};
}

TEST(VidLossRt, ReportTable)
{
    struct Case {
        const char* name;
        std::initializer_list<int> w1, w2;
        int fraction, lost;
    };
    // Both windows add up before the division: 1, 2, 4 expects 4 and loses 1, and 50, 51 expects 2
    // and loses none, so 256 / 6 gives 42. The window 10, 12 alone expects 3, giving 85.
    const Case cases[] = {
        {"one lost of four", {100, 101, 103}, {}, 64, 1},
        {"duplicate counts once", {100, 101, 101, 102}, {}, 0, 0},
        {"wrap 65535 0 1", {65535, 0, 1}, {}, 0, 0},
        {"late packet before the base is ignored", {65535, 0, 1, 65533}, {}, 0, 0},
        {"no packets", {}, {}, 0, 0},
        {"second window has its own expected count", {}, {10, 12}, 85, 1},
        {"both windows", {1, 2, 4}, {50, 51}, 42, 1},
        {"stray far-ahead number ignored", {100, 101, 40000, 102}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r = run(c.w1, c.w2);
        EXPECT_EQ(r.fraction, c.fraction);
        EXPECT_EQ(r.lost, c.lost);
    }
}

TEST(VidLossRt, PeriodsAndStrays)
{
    auto c = std::make_unique<pjsua_vid_loss_rt>();
    pjsua_vid_loss_rt_create(c.get());
    for (int s : {10, 11, 13})
        pjsua_vid_loss_rt_add(c.get(), pj_uint16_t(s));
    pj_int32_t lost = 0;
    EXPECT_EQ(pjsua_vid_loss_rt_get(c.get(), &lost), 64);
    // Next period starts at the highest (13): 14 and 16 arrive, 15 is lost.
    pjsua_vid_loss_rt_add(c.get(), 14);
    pjsua_vid_loss_rt_add(c.get(), 16);
    EXPECT_EQ(pjsua_vid_loss_rt_get(c.get(), &lost), 256 / 3);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(c->total_lost, 2);
    // An idle period reports nothing.
    EXPECT_EQ(pjsua_vid_loss_rt_get(c.get(), &lost), 0);
    EXPECT_EQ(lost, 0);

    // A lone stray is ignored and counted; two in a row restart the window there.
    pjsua_vid_loss_rt_add(c.get(), 17);
    pjsua_vid_loss_rt_add(c.get(), 30000);
    EXPECT_EQ(c->strays_ignored, 1u);
    // 18 continues the old window instead of following 30000, so the stray is dropped and no loss
    // is reported.
    pjsua_vid_loss_rt_add(c.get(), 18);
    EXPECT_EQ(pjsua_vid_loss_rt_get(c.get(), &lost), 0);
    pjsua_vid_loss_rt_add(c.get(), 50000);
    // 50001 directly follows 50000, so the window moves there and the gap from 18 is not counted
    // as loss.
    pjsua_vid_loss_rt_add(c.get(), 50001);
    pjsua_vid_loss_rt_add(c.get(), 50003);
    EXPECT_EQ(c->strays_ignored, 2u);
    pjsua_vid_loss_rt_get(c.get(), &lost);
    EXPECT_EQ(lost, 1);  // 50002 only
}

} // namespace
