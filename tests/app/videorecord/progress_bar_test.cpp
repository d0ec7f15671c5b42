// The segmented progress bar: segments laid end to end with a 1-point gap, the tip following the last segment
// but never past the bar's end, operations on a bar without segments, and the blinking on the fake clock.
#include "VideoRecord/ProgressBar.h"

#include <gtest/gtest.h>

namespace {

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(true);
        bar = new ProgressBar(CGRect(0, 0, 320, 7));
    }
    void TearDown() override
    {
        delete bar;
        UIClock::setFake(false);
    }
    CGFloat tipX() const { return bar->progressIndicator()->center().x(); }
    ProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, OperationsWithoutSegmentsChangeNothing)
{
    const CGPoint tip = bar->progressIndicator()->center();
    bar->setLastProgressToWidth(50);
    bar->setLastProgressToStyle(1);
    bar->deleteLastProgress();
    EXPECT_TRUE(bar->progressViewArray().isEmpty());
    EXPECT_EQ(bar->progressIndicator()->center(), tip);
    EXPECT_EQ(tip, CGPoint(0, 3.5));
    EXPECT_FALSE(bar->progressIndicator()->isHidden());
}

TEST_F(ProgressBarTest, SegmentsFollowEachOtherWithAGap)
{
    bar->addProgressView();
    bar->setLastProgressToWidth(50);
    EXPECT_EQ(tipX(), 50);
    bar->addProgressView();
    ASSERT_EQ(bar->progressViewArray().size(), 2);
    EXPECT_EQ(bar->progressViewArray()[0]->frame(), CGRect(0, 0, 49, 3));
    EXPECT_EQ(bar->progressViewArray()[1]->frame(), CGRect(50, 0, 1, 3));
    EXPECT_EQ(tipX(), 50); // not moved by a new segment

    // An empty segment leaves the tip at its start; a full one stops the tip 6 points before the end.
    bar->setLastProgressToWidth(0);
    EXPECT_EQ(tipX(), 50);
    bar->setLastProgressToWidth(400);
    EXPECT_EQ(tipX(), 320 - 6);

    // Styles: 1 marks the segment for deletion and hides the tip; unknown styles do nothing.
    bar->setLastProgressToStyle(1);
    EXPECT_EQ(bar->progressViewArray().last()->backgroundColor(), QColor(224, 66, 39));
    EXPECT_TRUE(bar->progressIndicator()->isHidden());
    bar->setLastProgressToStyle(7);
    EXPECT_EQ(bar->progressViewArray().last()->backgroundColor(), QColor(224, 66, 39));
    bar->deleteLastProgress();
    EXPECT_EQ(bar->progressViewArray().size(), 1);
    EXPECT_FALSE(bar->progressIndicator()->isHidden());
    EXPECT_EQ(tipX(), 49);
}

TEST_F(ProgressBarTest, TheTipBlinksWhileShining)
{
    bar->startShining();
    ASSERT_TRUE(bar->isShining());
    UIClock::advance(1000);
    EXPECT_EQ(bar->progressIndicator()->alpha(), 1); // out and back in within the tick
    bar->progressIndicator()->setAlpha(0.3);
    bar->stopShining();
    EXPECT_FALSE(bar->isShining());
    EXPECT_EQ(bar->progressIndicator()->alpha(), 1);
    const int pending = UIClock::pendingCount();
    UIClock::advance(3000);
    EXPECT_LE(UIClock::pendingCount(), pending);
}

} // namespace
