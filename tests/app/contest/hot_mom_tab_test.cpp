// The hot-mom tab tapped through the window: three pages (own entries, the favourites grid of the hot-mom favourites
// channel, the flowers sent) side by side in a pager that does not scroll by itself; a tap on the strip shows its
// page, and the strip follows.
#include "ui_driving.h"

#include "BabyShow/Contest/ContestScenes.h"
#include "BabyShow/Contest/HotMomTabVController.h"

#include <gtest/gtest.h>

namespace {

TEST(HotMomTab, TheStripAloneTurnsThePages)
{
    UIView::setAnimationsCompleteImmediately(true);
    OLRegisterContestScenes();
    UIWindow window(CGRect(0, 0, 375, 667));
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* tab = qobject_cast<HotMomTabVController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("HotMomShow"))->instantiateViewControllerWithIdentifier(QStringLiteral("HotMomTab")));
    ASSERT_TRUE(tab) << "the scene is the hot-mom tab";
    nav->pushViewController(tab, false);
    window.layoutTreeIfNeeded();

    ASSERT_EQ(tab->vccontrols().size(), 3);
    ASSERT_TRUE(tab->favorList());
    EXPECT_EQ(tab->vccontrols().at(1), tab->favorList());
    EXPECT_EQ(tab->favorList()->channelPara().role(), 20);
    EXPECT_EQ(tab->favorList()->channelPara().channel(), 5);
    EXPECT_TRUE(tab->favorList()->moreToRefresh());
    EXPECT_FALSE(tab->scrollView()->isScrollEnabled()) << "a swipe turns no page";
    ASSERT_EQ(tab->tabView()->Count(), 3);

    const CGFloat width = tab->scrollView()->bounds().width();
    for (int page : {1, 2, 0}) {
        uitest::tap(tab->tabView()->buttonList().at(page));
        window.layoutTreeIfNeeded();
        EXPECT_EQ(tab->scrollView()->contentOffset().x(), page * width) << page;
        EXPECT_EQ(tab->selectTabIndex(), page);
        EXPECT_EQ(tab->vccontrols().at(page)->view()->frame().x(), page * width);
    }
    window.setRootViewController(nullptr);
}

} // namespace
