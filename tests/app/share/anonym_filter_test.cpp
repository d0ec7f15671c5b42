// The anonymous feed's three pages under their segmented bar, on a window without a service: the segments and
// the container select the page and colour the bar; the hourly page reloads when the container arrives at it or
// its segment is tapped, never on the scroll steps while it stays there; the top bar's slide belongs to its screen.
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnonymShare.h"
#include "Share/NSString+OLShare.h"
#include "Share/ShareStyle.h"
#include "uikit/UIClock.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

class AnonymFilterShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedIn; });
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        window->makeKeyAndVisible();
        // The home screen under the pages: a reload of a page clears its flag of new anonymous shares.
        home = new FYMainViewController;
        nav = new UINavigationController(home);
        window->setRootViewController(nav);
        pages = makeAnonymFilterShare();
        nav->pushViewController(pages, false);
        window->layoutTreeIfNeeded();
    }
    void TearDown() override
    {
        UIClock::setFake(false);
        UIView::setAnimationsCompleteImmediately(true);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whether a page asked the service since the last call.
    bool reloaded()
    {
        const bool asked = !home->hasNewAnonymShare();
        home->setHasNewAnonymShare(true);
        return asked;
    }
    void expectSelected(int index, const char* what)
    {
        UIButton* buttons[3] = {pages->btnNew, pages->btnHot, pages->btnRandom};
        UIView* backs[3] = {pages->viewLeft, pages->viewMiddle, pages->viewRight};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buttons[i]->titleColorForState(UIControlStateNormal),
                      i == index ? ShareStyle::segmentPlain() : ShareStyle::segmentAccent()) << what << " button " << i;
            EXPECT_EQ(backs[i]->backgroundColor(), i == index ? ShareStyle::segmentAccent() : ShareStyle::segmentPlain())
                << what << " segment " << i;
        }
        // The marker line stands under the selected segment, edge to edge.
        const CGRect segment = backs[index]->convertRectToView(backs[index]->bounds(), pages->viewTop);
        const CGRect marker = pages->viewTopic->convertRectToView(pages->viewTopic->bounds(), pages->viewTop);
        EXPECT_EQ(marker.left(), segment.left()) << what;
        EXPECT_EQ(marker.width(), segment.width()) << what;
        EXPECT_GE(marker.top(), segment.bottom()) << what << ": under it";
    }

    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    FYMainViewController* home = nullptr;
    UINavigationController* nav = nullptr;
    AnonymFilterShareViewController* pages = nullptr;
};

} // namespace

TEST_F(AnonymFilterShare, SegmentsAndContainerSelectThePage)
{
    ASSERT_TRUE(pages->anonymNewController() && pages->anonymHotController() && pages->anonymRandomController());
    EXPECT_EQ(pages->anonymNewController()->para().channel(), 0);
    EXPECT_EQ(pages->anonymHotController()->para().channel(), 2);
    EXPECT_EQ(pages->anonymRandomController()->para().channel(), 3);
    const CGFloat w = pages->scrollViewContainer->bounds().width();
    EXPECT_EQ(pages->anonymHotController()->view()->frame().left(), w);
    EXPECT_EQ(pages->anonymRandomController()->view()->frame().left(), 2 * w);
    EXPECT_EQ(pages->channel(), 0);
    expectSelected(0, "on load");

    struct Case {
        UIButton* button;
        int channel;
        CGFloat offset;
        bool reloads;
    };
    const Case cases[] = {
        {pages->btnHot, 2, w, false},
        {pages->btnRandom, 3, 2 * w, true},
        {pages->btnRandom, 3, 2 * w, true}, // its segment reloads it each time
        {pages->btnNew, 0, 0, false},
    };
    for (const Case& c : cases) {
        reloaded();
        uitest::tap(c.button);
        EXPECT_EQ(pages->channel(), c.channel);
        EXPECT_EQ(pages->scrollViewContainer->contentOffset().x(), c.offset) << c.channel;
        EXPECT_EQ(reloaded(), c.reloads) << c.channel;
        expectSelected(c.channel == 0 ? 0 : c.channel - 1, "after a tap");
    }
    // Scrolled to the middle, the hot segment is selected.
    pages->scrollViewContainer->setContentOffset(CGPointMake(w, 0));
    EXPECT_EQ(pages->channel(), 2);
    expectSelected(1, "scrolled to the middle");
}

TEST_F(AnonymFilterShare, RandomPageReloadsOnArrivalNotOnEveryStep)
{
    const CGFloat w = pages->scrollViewContainer->bounds().width();
    UIScrollView* container = pages->scrollViewContainer;
    struct Step {
        CGFloat x;
        int channel;
        bool reloads;
    };
    const Step steps[] = {
        {w / 2, 0, false},   {w, 2, false},
        {1.5 * w, 2, false}, {2 * w, 3, true}, // arrives
        {2 * w + 6, 3, false}, {2 * w + 12, 3, false}, {2 * w, 3, false}, // bounces there: no new request
        {1.9 * w, 2, false}, {2 * w, 3, true}, // leaves and arrives again
        {-8, 0, false},
    };
    reloaded();
    for (const Step& s : steps) {
        container->setContentOffset(CGPointMake(s.x, 0));
        EXPECT_EQ(pages->channel(), s.channel) << s.x;
        EXPECT_EQ(reloaded(), s.reloads) << "scrolled to " << s.x;
    }
}

TEST_F(AnonymFilterShare, TopBarSlideBelongsToItsScreen)
{
    UIView::setAnimationsCompleteImmediately(false);
    UIClock::setFake(true);
    // A screen that goes mid-slide leaves no slide in progress for the next one.
    {
        auto* gone = makeAnonymFilterShare();
        nav->pushViewController(gone, false);
        window->layoutTreeIfNeeded();
        gone->hideTopView(true, true);
        UIClock::advance(100);
        nav->popViewControllerAnimated(false);
        delete gone;
    }
    pages->hideTopView(true, true);
    UIClock::advance(250);
    pages->hideTopView(false, true);
    UIClock::advance(250);
    EXPECT_TRUE(pages->viewTop->isHidden()) << "the slide out ends before another starts";
    EXPECT_EQ(pages->viewTop->frame().top(), -pages->viewTop->frame().height());
    pages->hideTopView(false, true);
    UIClock::advance(500);
    EXPECT_FALSE(pages->viewTop->isHidden());
    EXPECT_EQ(pages->viewTop->frame().top(), 0);
}
