// The share container's top bar slides out and back on the layer's fake clock; while its own slide runs a
// request does nothing; a container that goes in the middle of its slide leaves every other container free to
// slide its own bar (the slide's state belongs to the screen, not to the process).
#include "Main/OLStoryboards.h"
#include "Share/ShareViewController.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

class ShareTopBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLRegisterStoryboards();
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(false);
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ShareViewController* shown()
    {
        auto* share = new ShareViewController;
        window->setRootViewController(new UINavigationController(share));
        share->view();
        return share;
    }
    std::unique_ptr<UIWindow> window;
};

TEST_F(ShareTopBar, SlidesOutAndInAndIgnoresRequestsDuringItsSlide)
{
    ShareViewController* share = shown();
    UIView* bar = share->viewTop();
    share->hideTopView(false, true);
    EXPECT_FALSE(share->isTopViewAnimating()) << "already shown: nothing to do";

    share->hideTopView(true, true);
    EXPECT_TRUE(share->isTopViewAnimating());
    share->hideTopView(false, true); // during the slide: ignored
    UIClock::advance(250);
    EXPECT_LT(bar->presentationFrame().y(), 0) << "on its way out";
    EXPECT_FALSE(bar->isHidden());
    UIClock::advance(300);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame().y(), -bar->frame().height());
    EXPECT_FALSE(share->isTopViewAnimating());

    share->hideTopView(false, false);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame().y(), 0);
}

TEST_F(ShareTopBar, AContainerGoneMidSlideLeavesOthersFreeToSlide)
{
    {
        ShareViewController* first = shown();
        first->hideTopView(true, true);
        ASSERT_TRUE(first->isTopViewAnimating());
        UIClock::advance(100);
        // The screen goes mid-slide (popped, the home screen rebuilt): its slide never finishes.
        window->setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UIClock::advance(1000);
    ShareViewController* second = shown();
    second->hideTopView(true, true);
    EXPECT_TRUE(second->isTopViewAnimating());
    UIClock::advance(600);
    EXPECT_TRUE(second->viewTop()->isHidden()) << "the other container's slide does not hold this one back";
}

} // namespace
