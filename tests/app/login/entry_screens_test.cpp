// The welcome screen and the login pop-up on their own: which screen reports an error, when the bind-mobile
// screens open, and how the pop-up closes (cancel, success, success after a mobile binding).
#include "Base/OLEventHandler.h"
#include "ui_driving.h"
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Login/IntroduceViewController.h"
#include "Login/LoginPopViewController.h"
#include "Login/LoginViewController.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "ol_test_wait.h"

#include <gtest/gtest.h>

namespace {

// Only the first status varies between the tests; the other two are the same in every post.
OLNotification statusPost(OLLoginStatus status)
{
    return OLNotification(QString::fromLatin1(OLEventLoginStatusChanged),
                          OLAsyncResult::success(QVariant::fromValue(OLLoginStatusChangedArgs{status, OLLoginStatus::LoggingIn, OLLoginStatus::LoggedOut})));
}

// The message given here is the text the tests expect to find in the alert, while the error code
// is the same for each failure.
OLNotification failurePost(const QString& message)
{
    return OLNotification(QString::fromLatin1(OLEventLoginStatusChanged),
                          OLAsyncResult::failure(OLMakeError(10000000, {}, message)));
}

QStringList alertMessages()
{
    QStringList out;
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        out.append(a->message());
    return out;
}

// No service is involved: the login status comes from a function set on the delegate, and the
// tests hand notifications straight to the screens or post them. The window and the delegate are
// real, so presenting, closing and switching the root can be observed.
class EntryScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without running animations a screen is gone as soon as it is dismissed, so the tests can
        // check right after a tap.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The source is set on the class, not on this delegate object, so it would outlast the
        // test. TearDown sets it back to null.
        OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedOut; });
        UIApplication::sharedApplication()->setDelegate(&delegate);
        delegate.setWindow(&window);
        window.makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        window.setRootViewController(nullptr);
        // The application must let go of the delegate here, since it is a member of the fixture
        // and is destroyed soon after.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        // Objects passed to deleteLater normally wait for the event loop. This deletes them now,
        // while the window and the delegate still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The home root and a login prompt over it.
    LoginPopViewController* prompt(OLBlock loginBlock, OLBlock cancelBlock)
    {
        // The order matters: the welcome scene is the root first, showMainStory then brings up the
        // home screen, and tryLogin needs that screen to put the prompt over. The cast gives null
        // if the delegate holds no prompt, which the tests check.
        window.setRootViewController(delegate.loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("Introduce")));
        delegate.showMainStory();
        delegate.tryLogin(delegate.mainViewController(), QStringLiteral("登录后就可以送鲜花了啦~"), QStringLiteral("login_icon_share"),
                          std::move(loginBlock), std::move(cancelBlock));
        return qobject_cast<LoginPopViewController*>(delegate.logVC());
    }
    UIWindow window;
    OrvaleFaceAppDelegate delegate;
};

// The rule under test is that a presented screen handles errors and binding itself. The same two
// calls are made with the login screen up, where they change nothing, and again with nothing
// presented, where they show an alert and open the binding scene.
TEST_F(EntryScreensTest, TheWelcomeScreenLeavesErrorsAndBindingToAPresentedScreen)
{
    auto* intro = qobject_cast<IntroduceViewController*>(
        delegate.loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("Introduce")));
    window.setRootViewController(intro);

    // The login screen is up: it reports the failure itself, and no bind-mobile screen comes over it.
    intro->btnLoginClicked(nullptr);
    UIViewController* loginScene = intro->presentedViewController();
    ASSERT_TRUE(loginScene);
    // Called directly instead of posted, so only the welcome screen receives the failure and any
    // alert could come only from it.
    intro->onLoginStatusChanged(failurePost(QStringLiteral("帐号信息不能为空")));
    EXPECT_TRUE(alertMessages().isEmpty());
    intro->openFirstBind();
    EXPECT_EQ(intro->presentedViewController(), loginScene);

    // The login screen's back button dismisses its scene.
    auto* nav = qobject_cast<UINavigationController*>(loginScene);
    // The presented scene is a navigation controller, and the login screen with the back button is
    // the one on top of it.
    ASSERT_TRUE(nav && qobject_cast<LoginViewController*>(nav->topViewController()));
    qobject_cast<LoginViewController*>(nav->topViewController())->backButtonClick(nullptr);
    EXPECT_EQ(intro->presentedViewController(), nullptr);

    // Nothing presented: the welcome screen shows the error and opens the bind-mobile screens.
    ASSERT_EQ(intro->presentedViewController(), nullptr);
    intro->onLoginStatusChanged(failurePost(QStringLiteral("帐号信息不能为空")));
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("帐号信息不能为空")});
    intro->openFirstBind();
    ASSERT_TRUE(intro->presentedViewController());
    EXPECT_EQ(intro->presentedViewController()->sceneIdentifier(), QStringLiteral("FirstNavigation"));

    // Success: the welcome screen leaves the root alone; the application delegate, which observes the same
    // post, switches to the home storyboard once every observer has seen it.
    OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedIn; });
    // The status source already says LoggedIn before the post goes out, so the post and the source
    // agree for whoever asks during delivery.
    const OLNotification loggedIn = statusPost(OLLoginStatus::LoggedIn);
    // Posted through the centre this time, because the delegate has to receive it as well as the
    // welcome screen.
    OLNotificationCenter::defaultCenter().post(loggedIn.name(), *loggedIn.object());
    EXPECT_EQ(window.rootViewController(), intro) << "not while the post is being delivered";
    EXPECT_TRUE(oltest::waitUntil([&] { return delegate.mainViewController() != nullptr; }));
}

TEST_F(EntryScreensTest, ThePageIndicatorFollowsTheWelcomePages)
{
    auto* intro = new IntroduceViewController;
    window.setRootViewController(intro);
    UIScrollView* pages = intro->scrollView();
    const CGFloat w = pages->frame().width();
    EXPECT_EQ(pages->contentSize().width(), 4 * w);
    for (int page : {0, 2, 3}) {
        // A third of a page past the start still belongs to that page: with a width of 300, page 2
        // gives an offset of 700, which is 2.33 pages and so shows as 2.
        pages->setContentOffset(CGPoint(page * w + w / 3, 0));
        EXPECT_EQ(intro->pageControl()->currentPage(), page);
    }
}

TEST_F(EntryScreensTest, CancelClosesThePromptAndRunsTheCancelActionOnlyWhenGiven)
{
    int loggedIn = 0;
    int cancelled = 0;
    // Two separate counters show which of the actions ran, so a cancel that also ran the login
    // action would be noticed.
    LoginPopViewController* pop = prompt([&] { ++loggedIn; }, [&] { ++cancelled; });
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->view()->superview());
    EXPECT_EQ(pop->lbTitle()->text(), QStringLiteral("登录后就可以送鲜花了啦~"));
    uitest::tap(pop->btnCancel());
    EXPECT_EQ(pop->view()->superview(), nullptr);
    EXPECT_EQ(cancelled, 1);

    // A second prompt without a cancel action: it must close just the same, and the counter stays
    // at 1 from the first prompt.
    pop = prompt([&] { ++loggedIn; }, nullptr);
    ASSERT_TRUE(pop);
    uitest::tap(pop->btnCancel());
    EXPECT_EQ(pop->view()->superview(), nullptr);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(loggedIn, 0);
}

TEST_F(EntryScreensTest, APromptThatAskedForAMobileBindingClosesWithoutItsAction)
{
    int loggedIn = 0;
    LoginPopViewController* pop = prompt([&] { ++loggedIn; }, nullptr);
    ASSERT_TRUE(pop);
    // This marks the prompt as having asked for a number and presents the binding scene over it.
    // The mark is what sets this test apart from the next, where the same success does run the
    // action.
    pop->onNeedBindMobile(OLNotification(QString::fromLatin1(OLEventNeedBindMobile), OLAsyncResult::success()));
    EXPECT_TRUE(pop->isBindedPhone());
    ASSERT_TRUE(pop->presentedViewController());
    EXPECT_EQ(pop->presentedViewController()->sceneIdentifier(), QStringLiteral("FirstNavigation"));

    // The intermediate status only shows the waiting overlay. The success that follows has to
    // remove it, along with the binding screens and the prompt.
    pop->onLoginStatusChanged(statusPost(OLLoginStatus::LoggingIn));
    ASSERT_TRUE(delegate.hud());
    EXPECT_EQ(delegate.hud()->labelText(), QStringLiteral("登录中..."));
    pop->onLoginStatusChanged(statusPost(OLLoginStatus::LoggedIn));
    EXPECT_EQ(pop->presentedViewController(), nullptr) << "the bind-mobile screens were dismissed";
    EXPECT_EQ(pop->view()->superview(), nullptr) << "the prompt closed";
    EXPECT_EQ(loggedIn, 0);
    EXPECT_EQ(delegate.hud(), nullptr);
}

TEST_F(EntryScreensTest, APromptRunsItsActionAfterASuccessAndReportsFailures)
{
    int loggedIn = 0;
    LoginPopViewController* pop = prompt([&] { ++loggedIn; }, nullptr);
    ASSERT_TRUE(pop);
    // A failure shows its message but leaves the prompt open with its action unused, so the later
    // success on the same prompt can still run it, exactly once.
    pop->onLoginStatusChanged(failurePost(QStringLiteral("网络无法连接，请稍后再试")));
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("网络无法连接，请稍后再试")});
    EXPECT_TRUE(pop->view()->superview()) << "the prompt stays for another try";
    pop->onLoginStatusChanged(statusPost(OLLoginStatus::LoggedIn));
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(pop->view()->superview(), nullptr);
}

} // namespace
