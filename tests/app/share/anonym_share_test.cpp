// The anonymous feed screen on a window without a service: everything that writes asks a logged-out user to log
// in first (the report of a share's page and the long-press menu included), the own list opens from its button
// with the publish button widened, and a forward handed by the composer is not sent but told.
#include "Main/OLStoryboards.h"
#include "Common/UIViewController+ShareText.h"
#include "Share/ShareTextViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnonymShare.h"
#include "Share/NSString+OLShare.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

class AnonymShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // Read through the fixture at each question, so assigning status in the middle of a test
        // takes effect on the next tap.
        OrvaleFaceAppDelegate::setLoginStatusSource([this] { return status; });
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        // Each sheet left open is closed through its own cancel index, so that no other choice of
        // it is made during the clean-up.
        for (UIActionSheet* s : UIActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Makes a feed the root of a new navigation controller and lays it out at once, so that its
    // buttons have their frames before a test taps or measures them. nav refers to the latest
    // controller afterwards.
    AnonymShareViewController* openFeed()
    {
        AnonymShareViewController* page = makeAnonymShare(0);
        nav = new UINavigationController(page);
        window->setRootViewController(nav);
        window->layoutTreeIfNeeded();
        return page;
    }
    // A complete share built by hand, since no service delivers one here. The tests compare by
    // pointer, so they keep the one returned.
    static OLSharePtr anonymousShare()
    {
        auto s = std::make_shared<OLShare>();
        s->setRole(7);
        s->setType(1);
        s->setShareId(QStringLiteral("9001"));
        s->setObjectId(QStringLiteral("9001"));
        s->setUserId(QStringLiteral("30002"));
        s->setAlias(QStringLiteral("小鱼"));
        s->setContent(QStringLiteral("婆婆又来帮忙带娃了"));
        return s;
    }
    // The share's own page, opened by the navigation as the row's tap does.
    AnonymShareViewController* openSharePage(const OLSharePtr& s)
    {
        AnonymShareViewController* feed = openFeed();
        delegate.showShareInfo(feed, s);
        auto* page = qobject_cast<AnonymShareViewController*>(nav->topViewController());
        window->layoutTreeIfNeeded();
        // If the navigation pushed nothing, the top screen is still the feed. Null is returned
        // then, and the caller's ASSERT_TRUE stops the test instead of checking the wrong screen.
        return page != feed ? page : nullptr;
    }
    // Null when no sheet is up, which lets expectLoginPrompt() check that nothing opened besides
    // the prompt.
    UIActionSheet* topSheet() const
    {
        const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
        return sheets.isEmpty() ? nullptr : sheets.last();
    }
    // Checks the prompt's text and icon and then takes it off the window. The removal matters for
    // tests that call this twice: the second call finds a superview only if the prompt was put up
    // again.
    void expectLoginPrompt(const char* what, const QString& title = QStringLiteral("登录后就可以发布匿名信息，参与匿名讨论啦"))
    {
        UIViewController* pop = delegate.logVC();
        // A failure here returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(pop && pop->view()->superview()) << what << ": no login prompt";
        EXPECT_EQ(pop->property("loginTitle").toString(), title) << what;
        EXPECT_EQ(pop->property("loginIcon").toString(), "login_icon_share_anoynm") << what;
        EXPECT_EQ(topSheet(), nullptr) << what << ": nothing else opens before the login";
        pop->view()->removeFromSuperview();
    }

    OLLoginStatus status = OLLoginStatus::LoggedIn;
    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    UINavigationController* nav = nullptr;
};

} // namespace

// The page is opened while logged in and the status changes afterwards, so the report button and
// the long press must ask for the login state when they are used, not when the page is built.
TEST_F(AnonymShare, ReportAndLongPressAskALoggedOutUserToLogInFirst)
{
    const OLSharePtr s = anonymousShare();
    AnonymShareViewController* page = openSharePage(s);
    ASSERT_TRUE(page);
    // The list holds shared pointers, so this compares identity: the page shows the very object it
    // was given, not an equal copy.
    EXPECT_EQ(page->shareListController()->shareList(), QList<OLSharePtr>{s});
    EXPECT_TRUE(page->viewBottom->isHidden());
    EXPECT_EQ(page->shareListController()->inputTopView(), page->viewInputTop) << "the alias strip rides on the bar";
    UIButton* report = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("举报"));
    ASSERT_TRUE(report);

    status = OLLoginStatus::LoggedOut;
    uitest::tap(report);
    expectLoginPrompt("the page's report");
    UITableViewCell* row = page->shareListController()->tablView->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(row);
    // The long press is timed by UIClock. With the fake clock, 600 ms pass at once and the test
    // doesn't depend on the machine's speed.
    UIClock::setFake(true);
    {
        // The touch lives until the closing brace, so the clock advances while the finger is still
        // down on the row.
        uitest::Touch hold(row);
        UIClock::advance(600);
    }
    expectLoginPrompt("the long-press menu");
    UIClock::setFake(false);

    // Logged in, the report sheet offers the three reasons.
    status = OLLoginStatus::LoggedIn;
    // The same button as before, now with the login in place, leads to the sheet instead of the
    // prompt.
    uitest::tap(report);
    UIActionSheet* sheet = topSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shownButtonTitles(),
              (QStringList{QStringLiteral("色情"), QStringLiteral("骚扰"), QStringLiteral("侵权"), QStringLiteral("取消")}));
}

TEST_F(AnonymShare, OwnListAsksForTheLoginAndWidensThePublishButton)
{
    AnonymShareViewController* feed = openFeed();
    // Subviews are ordered from back to front, so the last one lies on top of the others.
    EXPECT_EQ(feed->view()->subviews().last(), feed->viewShareTip) << "an empty feed shows its tip";
    status = OLLoginStatus::LoggedOut;
    uitest::tap(feed->btnMine);
    expectLoginPrompt("my list", QStringLiteral("登录后就可以查看自己的信息啦"));
    // The prompt must not be accompanied by a push: the feed is still the top screen.
    EXPECT_EQ(nav->topViewController(), feed);

    // The own list of a user, as the navigation opens it (the e2e suite taps its way there with an account).
    status = OLLoginStatus::LoggedIn;
    // The delegate is called directly here, so this part checks the own list itself and not the
    // button that leads to it.
    delegate.showUserShare(feed, QStringLiteral("30001"), 7);
    auto* mine = qobject_cast<AnonymShareViewController*>(nav->topViewController());
    ASSERT_TRUE(mine && mine != feed);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(mine->navigationItem()->title(), QStringLiteral("我的匿名圈"));
    EXPECT_TRUE(mine->btnMine->isHidden());
    // Widened means that the left edge moves to where the hidden button starts while the right
    // edge stays where the feed has it. Both screens are laid out in the same window, so their
    // frames can be compared.
    EXPECT_EQ(mine->btnPublishNewShare->frame().left(), mine->btnMine->frame().left());
    EXPECT_EQ(mine->btnPublishNewShare->frame().right(), feed->btnPublishNewShare->frame().right());
    EXPECT_TRUE(mine->shareListController()->showForUser());
}

TEST_F(AnonymShare, ComposerForwardIsLoggedAndToldNotSent)
{
    AnonymShareViewController* page = openFeed();
    uitest::tap(page->btnPublishNewShare);
    UIViewController* composer = nav->topViewController();
    ASSERT_NE(composer, page);
    const ShareTextViewParamPtr param = OLShareTextParam(composer);
    // The settings record is read back from the opened composer, which shows what the feed passed
    // along with the push.
    ASSERT_TRUE(param);
    EXPECT_EQ(param->placeHolder, "匿名发个家庭琐事，大家一起来八卦一下～");
    EXPECT_EQ(param->delegate, page);
    EXPECT_TRUE(param->bShowAlias && param->bShowShareToFamily);
    // The page must be the receiver both in the record and on the composer itself, as that is how
    // a finished post finds its way back.
    EXPECT_EQ(qobject_cast<ShareTextViewController*>(composer)->delegate(), page);
    nav->popViewControllerAnimated(false);

    ShareTextDataObject data;
    data.msgContent = QStringLiteral("转给大家看看");
    // Called directly, in place of the composer, with 4, the kind the composer hands over for a
    // forward. The only visible result is the alert, whose text is the whole of what is expected.
    page->publish(4, &data);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("转发暂不支持，没有发送")});
}
