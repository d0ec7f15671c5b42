// Actions and action managers on the stepped clock: values at exact times, the end of a run and restarts.
#include "relationship_fixture.h"

#include <cmath>
#include <random>

namespace {

using ActionTest = SceneTest;

TEST_F(ActionTest, ValuesFollowProgressWithinTheirBounds)
{
    // One action at a time, 0 to 1.6 s; each row reads the item's value at a frame of the run (frames come every
    // 16 ms from the first, at time 0).
    struct Case {
        const char* name;
        std::function<FRActionPtr(FRItemPtr)> make;
        qint64 atMs;
        std::function<double(const FRItemBase&)> read;
        double expected;
    } cases[] = {
        {"scale halfway", [](FRItemPtr i) { return frMakeAction<FRActionScale>(i, QSizeF(1, 1), QSizeF(2, 3), 0, 1.6f); }, 800,
         [](const FRItemBase& i) { return i.size().height(); }, 40 * 2},
        {"scale factors below 0 floor the size at 0", [](FRItemPtr i) { return frMakeAction<FRActionScale>(i, QSizeF(1, 1), QSizeF(-1, -1), 0, 1.6f); },
         1200, [](const FRItemBase& i) { return i.size().width(); }, 0},
        {"scale before the floor", [](FRItemPtr i) { return frMakeAction<FRActionScale>(i, QSizeF(1, 1), QSizeF(-1, -1), 0, 1.6f); },
         400, [](const FRItemBase& i) { return i.size().width(); }, 20},
        {"alpha above 1 is clamped", [](FRItemPtr i) { return frMakeAction<FRActionAlphaChange>(i, 1.5f, -0.5f, 0, 1.6f); }, 0,
         [](const FRItemBase& i) { return i.alpha(); }, 1},
        {"alpha below 0 is clamped", [](FRItemPtr i) { return frMakeAction<FRActionAlphaChange>(i, 1.5f, -0.5f, 0, 1.6f); }, 2000,
         [](const FRItemBase& i) { return i.alpha(); }, 0},
        {"alpha in between", [](FRItemPtr i) { return frMakeAction<FRActionAlphaChange>(i, 1.5f, -0.5f, 0, 1.6f); }, 800,
         [](const FRItemBase& i) { return i.alpha(); }, 0.5},
        {"move from the captured centre", [](FRItemPtr i) { return frMakeAction<FRActionMove>(i, QSizeF(0, 0), QSizeF(100, -50), 0, 1.6f); }, 400,
         [](const FRItemBase& i) { return i.center().y(); }, 100 - 12.5},
        {"a missing end value counts as zero", [](FRItemPtr i) { return frMakeAction<FRActionAlphaChange>(i, 1.0f, QVariant(), 0, 1.6f); }, 1600,
         [](const FRItemBase& i) { return i.alpha(); }, 0},
        {"an action not yet due leaves the item alone",
         [](FRItemPtr i) { return frMakeAction<FRActionAlphaChange>(i, 0.0f, 1.0f, 0.3f, 0.1f); }, 288,
         [](const FRItemBase& i) { return i.alpha(); }, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = addPortrait("a", CGPoint(50, 100), 40, 0.25);
        FRActionMgr mgr;
        mgr.addAction(c.make(item));
        // A second action keeps the run going to 3 s, so the row's time is inside the run.
        mgr.addAction(frMakeAction<FRActionAlphaChange>(addPortrait("keep", CGPoint()), 1.0f, 1.0f, 0, 3.2f));
        const qint64 t0 = UIClock::nowMs();
        mgr.startWithCompleteBlock(nullptr);
        stepTo(t0, c.atMs);
        EXPECT_NEAR(c.read(*item), c.expected, 1e-3);
        mgr.stop();
    }
}

TEST_F(ActionTest, ManagerEndsInTheFirstFrameWithNothingRunning)
{
    auto a = addPortrait("a", CGPoint(), 44, 0);
    auto b = addPortrait("b", CGPoint(), 44, 0);
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> windows; // start, duration for a then b
        qint64 runningAtMs;                           // still running here
        qint64 endedByMs;                             // stopped here, every action at its end
    } cases[] = {
        {"empty list: the first frame", {}, -1, 0},
        {"back to back", {{0, 0.5f}, {0.5f, 0.2f}}, 690, 710},
        {"a gap ends the run and jumps the rest", {{0, 0.5f}, {0.6f, 0.1f}}, 496, 512},
        {"zero durations end at once", {{0, 0}, {0, 0}}, -1, 0},
        {"a late zero duration after a running one", {{0, 0.3f}, {0.3f, 0}}, 288, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->setAlpha(0);
        b->setAlpha(0);
        FRActionMgr mgr;
        FRItemPtr items[] = {a, b};
        for (std::size_t k = 0; k < c.windows.size(); ++k)
            mgr.addAction(frMakeAction<FRActionAlphaChange>(items[k], 0.0f, 1.0f, c.windows[k].first, c.windows[k].second));
        int finished = 0;
        const qint64 t0 = UIClock::nowMs();
        mgr.startWithCompleteBlock([&] { ++finished; });
        if (c.runningAtMs >= 0) {
            stepTo(t0, c.runningAtMs);
            EXPECT_TRUE(mgr.isRunning());
            EXPECT_EQ(finished, 0);
        }
        stepTo(t0, c.endedByMs);
        EXPECT_FALSE(mgr.isRunning());
        EXPECT_EQ(finished, 1);
        if (!c.windows.empty()) {
            EXPECT_EQ(a->alpha(), 1);
            EXPECT_EQ(b->alpha(), 1);
        }
        // No frame comes after the end.
        UIClock::advance(1000);
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(ActionTest, ProgressComesFromTheClockAndRestartCapturesAnew)
{
    auto item = addPortrait("a", CGPoint(0, 0));
    FRActionMgr mgr;
    mgr.addAction(frMakeAction<FRActionMove>(item, QSizeF(0, 0), QSizeF(100, 0), 0, 1));
    int finished = 0;
    qint64 t0 = UIClock::nowMs();
    mgr.startWithCompleteBlock([&] { ++finished; });
    stepTo(t0, 0);
    // Progress is read from the clock at each frame: 37 frames after the first is 0.592 s.
    stepTo(t0, 592);
    EXPECT_NEAR(item->center().x(), 59.2, 1e-3);
    stepTo(t0, 1100);
    EXPECT_EQ(item->center().x(), 100);
    EXPECT_EQ(finished, 1);

    // Started again, the move starts from where the item now is, and time starts at 0 again.
    t0 = UIClock::nowMs();
    mgr.startWithCompleteBlock([&] { ++finished; });
    stepTo(t0, 496);
    EXPECT_NEAR(item->center().x(), 149.6, 1e-3);
    stepTo(t0, 1100);
    EXPECT_EQ(item->center().x(), 200);
    EXPECT_EQ(finished, 2);

    // show: the end state at once, without a finish block.
    mgr.show();
    EXPECT_EQ(item->center().x(), 300);
    EXPECT_EQ(finished, 2);
}

TEST_F(ActionTest, RandomSchedulesKeepValuesInBounds)
{
    std::mt19937 rng(102);
    std::uniform_real_distribution<float> value(-3, 3);
    std::uniform_real_distribution<float> time(0, 0.5f);
    auto item = addPortrait("a", CGPoint(0, 0), 44);
    for (int round = 0; round < 50; ++round) {
        item->setSize(CGSize(44, 44));
        FRActionMgr mgr;
        for (int k = 0; k < 4; ++k) {
            mgr.addAction(frMakeAction<FRActionAlphaChange>(item, value(rng), value(rng), time(rng), time(rng)));
            mgr.addAction(frMakeAction<FRActionScale>(item, QSizeF(value(rng), value(rng)), QSizeF(value(rng), value(rng)),
                                                      time(rng), time(rng)));
        }
        mgr.startWithCompleteBlock(nullptr);
        for (int frame = 0; frame < 80 && mgr.isRunning(); ++frame) {
            UIClock::advance(FRActionMgr::kFrameMs);
            ASSERT_GE(item->alpha(), 0);
            ASSERT_LE(item->alpha(), 1);
            ASSERT_GE(item->size().width(), 0);
            ASSERT_GE(item->size().height(), 0);
            ASSERT_TRUE(std::isfinite(item->size().width()) && std::isfinite(item->size().height()));
        }
        EXPECT_FALSE(mgr.isRunning()) << "round " << round;
    }
}

} // namespace
