// The family feed screen on a window without a service: the tip of an empty feed, the publish button opening the
// composer for a logged-in user, a text alone refused, and a family share opened on its own page by the navigation.
#include "Common/BaseViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShare.h"
#include "Share/NSString+OLShare.h"
#include "Share/ShareTextViewController.h"
#include "Common/UIViewController+ShareText.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

// The fixture puts a 320 by 568 window and a delegate in front of the application for each test
// and takes them away again afterwards. It opens no page by itself: nav stays null until a test
// calls openFeed, so that call comes before any use of nav.
class FamilyShare : public ::testing::Test {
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
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        // The delegate is a member of this fixture, so the application has to drop its pointer
        // before the fixture is destroyed. The login source is static and would otherwise carry
        // LoggedIn into later tests.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        window.reset();
        // No event loop runs here, so objects handed to deleteLater would outlive the test; this
        // destroys them at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lays the tree out before returning, because the tests read frames straight away.
    FamilyShareViewController* openFeed()
    {
        FamilyShareViewController* page = makeFamilyShare();
        nav = new UINavigationController(page);
        window->setRootViewController(nav);
        window->layoutTreeIfNeeded();
        return page;
    }

    // Has to match the window width in SetUp, or texts are measured for another width than they
    // are shown at. Declared first, it is destroyed last, after the window and the delegate.
    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    UINavigationController* nav = nullptr;
};

} // namespace

TEST_F(FamilyShare, EmptyFeedShowsItsTipAndPublishingOpensTheComposer)
{
    FamilyShareViewController* page = openFeed();
    ASSERT_TRUE(page->shareListController());
    EXPECT_TRUE(page->shareListController()->shareList().isEmpty());
    // Subviews are ordered from back to front, so the last one is drawn on top.
    EXPECT_EQ(page->view()->subviews().last(), page->viewShareTip) << "the tip stands in front of the empty table";
    EXPECT_FALSE(page->viewBottom->isHidden());
    // The tip's arrow points at the publish button from 20 points above the tip's bottom.
    EXPECT_EQ(CGRectGetMaxY(page->imageviewShareTip2->frame()), page->viewShareTip->bounds().height() - 20);
    EXPECT_EQ(page->imageviewShareTip2->center().x(), page->viewShareTip->bounds().width() / 2);
    ASSERT_TRUE(page->shareListController()->tableHeaderView()) << "the banner's slot";

    uitest::tap(page->btnPublishNewShare);
    UIViewController* composer = nav->topViewController();
    ASSERT_NE(composer, page);
    EXPECT_TRUE(OLIsScreen(composer, "ShareTextViewController", QStringLiteral("ShareTextView")));
    const ShareTextViewParamPtr param = OLShareTextParam(composer);
    ASSERT_TRUE(param);
    EXPECT_EQ(param->placeHolder, "说点什么吧～");
    EXPECT_EQ(param->delegate, page);
    EXPECT_TRUE(param->bShowShareToAnonym);
    EXPECT_EQ(qobject_cast<ShareTextViewController*>(composer)->delegate(), page);
}

TEST_F(FamilyShare, TextAloneIsRefused)
{
    FamilyShareViewController* page = openFeed();
    ShareTextDataObject text;
    text.msgContent = QStringLiteral("今天天气真好");
    page->publish(1, &text);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("暂不支持只发文字，添加一段视频或图片吧")});
    // Clears the alert of kind 1, so that the empty list checked after the loop speaks for kinds 0
    // and 5 alone.
    uitest::dismissAlerts();
    for (int kind : {0, 5})
        page->publish(kind, &text);
    EXPECT_TRUE(uitest::alertMessages().isEmpty()) << "other kinds do nothing";
}

TEST_F(FamilyShare, FamilyShareOpensOnItsOwnPage)
{
    FamilyShareViewController* feed = openFeed();
    auto s = std::make_shared<OLShare>();
    s->setRole(0);
    s->setType(1);
    s->setShareId(QStringLiteral("801"));
    s->setUserId(QStringLiteral("30002"));
    s->setContent(QStringLiteral("院子里的月季开了"));
    delegate.showShareInfo(feed, s);
    auto* page = qobject_cast<FamilyShareViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    ASSERT_NE(page, feed);
    // The page pushed by showShareInfo has not been laid out by openFeed, so its tree is laid out
    // here before its views are checked.
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->share(), s);
    EXPECT_TRUE(page->viewBottom->isHidden());
    EXPECT_TRUE(page->shareListController()->showShareDetail());
    // Shared pointers compare by address: the list has to hold the very record passed in, not an
    // equal copy.
    EXPECT_EQ(page->shareListController()->shareList(), QList<OLSharePtr>{s});
    EXPECT_FALSE(page->shareListController()->viewSearch->isHidden()) << "the comment bar stays open";
    EXPECT_EQ(page->view()->subviews().last(), page->viewContainer);
}
