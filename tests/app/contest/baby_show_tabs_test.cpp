// The baby-show screen's tabs tapped through the window: each shows its page at once and alone is white on the
// contest orange; a swipe marks the page its rest position points at, truncated and kept within the four pages.
#include "ui_driving.h"

#include "BabyShow/Contest/BabyShowVC.h"
#include "BabyShow/Contest/ContestScenes.h"
#include "BabyShow/Contest/ContestStyle.h"

#include <gtest/gtest.h>

namespace {

// Drives the real baby-show screen in a phone-sized window and compares the pager's offset with
// the tab title colours. Each test gets a fresh window and navigation stack, with the screen
// pushed and laid out before the body runs. Both tests read the marked tab back through one
// helper, from the buttons themselves.
class BabyShowTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this the offset check straight after a tap could read a page still sliding.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterContestScenes();
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        show = qobject_cast<BabyShowVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                             ->instantiateViewControllerWithIdentifier(QStringLiteral("BabyShowVC")));
        // A scene of another class casts to null; failing here also skips the test body, which
        // dereferences the pointer.
        ASSERT_TRUE(show);
        nav->pushViewController(show, false);
        window.layoutTreeIfNeeded();
    }
    void TearDown() override { window.setRootViewController(nullptr); }
    int marked() const
    {
        // Stays -1 when no title has the selected colour, which matches no expected page.
        int on = -1;
        for (int i = 0; i < show->buttonList().size(); ++i)
            if (show->buttonList().at(i)->titleColorForState(UIControlStateNormal) == ContestStyle::tabSelectedTitle())
                on = on < 0 ? i : -2; // -2: more than one
        return on;
    }

    UIWindow window{CGRect(0, 0, 375, 667)};
    UINavigationController* nav = new UINavigationController(new UIViewController);
    BabyShowVC* show = nullptr;
};

TEST_F(BabyShowTabs, ATabShowsItsPageAndAloneIsMarked)
{
    EXPECT_EQ(marked(), 0) << "the newest page first";
    const CGFloat width = show->scrollView()->bounds().width();
    // Page 0 comes last because it is already showing at the start, so its tap has to turn the
    // pager back.
    for (int i : {3, 1, 2, 0}) {
        uitest::tap(show->buttonList().at(i));
        EXPECT_EQ(show->scrollView()->contentOffset().x(), i * width) << i;
        EXPECT_EQ(marked(), i);
    }
    EXPECT_TRUE(show->photoListVCCurrent()->showRank());
    EXPECT_FALSE(show->photoListVCNew()->showRank());
    EXPECT_EQ(show->photoListVCCurrent()->firstPageCount(), 400);
    EXPECT_EQ(show->photoListVCNew()->firstPageCount(), 200);
}

TEST_F(BabyShowTabs, ASwipeMarksThePageItRestsOn)
{
    const CGFloat width = show->scrollView()->bounds().width();
    const struct {
        CGFloat pages;
        int marked;
    } cases[] = {{1.9, 1}, {2.0, 2}, {3.0, 3}, {0.4, 0}};
    // At 1.9 pages rounding would give 2, while truncation gives the expected 1.
    for (const auto& c : cases) {
        show->scrollView()->setContentOffset(CGPoint(c.pages * width, 0));
        // Setting the offset is no swipe, so the end-of-swipe callback is called by hand.
        show->scrollViewDidEndDecelerating(show->scrollView());
        EXPECT_EQ(marked(), c.marked) << c.pages;
        EXPECT_EQ(show->selectTabIndex(), c.marked) << c.pages;
    }
}

} // namespace
