// The app shell: root switching, the navigation interface, the waiting overlay, the login prompt, local and
// pushed notices, opened URLs, lifecycle notices and callbacks to screens that went away.
#include "Base/OLAsyncCallback.h"
#include "ui_driving.h"
#include "Base/OLEventHandler.h"
#include "Common/BaseViewController.h"
#include "Contact/ContactListViewController.h"
#include "Login/OutsideLoginWrappers.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareViewController.h"
#include "ol_test_wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The delegate with the routes that end in screens of later work recorded.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    // One entry per recorded call, in call order, so a test can compare the whole list or only the
    // last entry.
    QStringList routes;
    // The flag is printed as 1 for a non-null caller and 0 for null, so an expected "showRemind 1
    // r1" also checks that a caller was handed over.
    void showRemind(UIViewController* caller, const QString& id) override { routes.append(QString("showRemind %1 %2").arg(caller != nullptr).arg(id)); }
    // This override and the next push no screen and leave the caller out of the entry. A test that
    // needs the real push has to call the base class version by its qualified name.
    void makeChatGroupId(UIViewController*, const QString& id) override { routes.append("makeChatGroupId " + id); }
    void makeChatUserId(UIViewController*, const QString& id) override { routes.append("makeChatUserId " + id); }
};

// Each test starts under the login root, in a new window, on a fake clock and with status 0. The
// application delegate, the login status source and the clock mode are shared by the whole
// process, so what SetUp installs there TearDown has to take out again.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pushes, pops and overlays can be checked right after the call. TearDown leaves this flag
        // set; a fixture that needs running animations turns it off itself, as SideBarTest does.
        UIView::setAnimationsCompleteImmediately(true);
        // Time moves only through UIClock::advance, which lets a test cover seconds or weeks
        // without waiting.
        UIClock::setFake(true);
        OLRegisterStoryboards();
        OutsideClientsRecord::clear();
        // The lambda reads status at the moment of the question, so a test can change the login
        // state midway by assigning the member. It captures this, which is why TearDown must
        // remove it before the fixture is destroyed.
        OrvaleFaceAppDelegate::setLoginStatusSource([this] { return static_cast<OLLoginStatus>(status); });
        window = new UIWindow;
        delegate.setWindow(window);
        UIApplication::sharedApplication()->setDelegate(&delegate);
        // The storyboards have to be registered before this line, because the login scene is built
        // from one.
        window->setRootViewController(delegate.loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Pending notifications go first, while the delegate is still installed and alive; one
        // left over could fire in a later test.
        UIApplication::sharedApplication()->cancelAllLocalNotifications();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        // Fixture members are destroyed only after TearDown, so the delegate still exists while
        // the window and its screens are taken down.
        delete window;
        UIClock::setFake(false);
        // Objects released with deleteLater wait for an event loop that the test does not run.
        // Sending the deferred deletes here keeps them from lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Call this only after showMainStory: under the login root mainViewController() is null and
    // would be dereferenced here.
    UINavigationController* homeNav() { return delegate.mainViewController()->navigationController(); }
    // Cast to OLLoginStatus by the source set in SetUp. Of the values tried in these tests, 2 is
    // the one that counts as logged in.
    int status = 0;
    UIWindow* window = nullptr;
    RecordingDelegate delegate;
};

TEST_F(ShellTest, ShowMainStoryInstallsTheHomeRootOnceWithTheSideBar)
{
    EXPECT_EQ(delegate.mainViewController(), nullptr) << "the login root is no home screen";
    // Kept for the comparison after the switch: loginStory() must then hand out a different
    // storyboard.
    const UIStoryboardPtr login = delegate.loginStory();
    delegate.showMainStory();
    FYMainViewController* home = delegate.mainViewController();
    ASSERT_TRUE(home);
    EXPECT_NE(delegate.loginStory(), login) << "the login storyboard was dropped";
    OLSideBarController* bar = leftSideBar(window->rootViewController());
    ASSERT_TRUE(bar);
    EXPECT_EQ(delegate.leftSideBar(), bar);

    // The root and the bar are compared by pointer, so rebuilding an equal-looking home screen
    // would fail too.
    UIViewController* root = window->rootViewController();
    delegate.showMainStory();
    EXPECT_EQ(window->rootViewController(), root) << "a second call changes nothing";
    EXPECT_EQ(leftSideBar(root), bar);
}

// Six storyboards stand for the whole set: three must be replaced by the switch to the login root
// and three must survive it. The count of 35 makes a change to the list of cached names show up
// here.
TEST_F(ShellTest, ShowLoginStoryDropsTheFifteenFeatureStoryboardsOnly)
{
    QHash<QString, UIStoryboardPtr> before;
    const QStringList names = OLCachedStoryboardNames();
    ASSERT_EQ(names.size(), 35);
    // Goes through the delegate's own accessors, so a storyboard that was dropped comes back as a
    // new object and compares unequal to the one noted before. A name not listed gives an empty
    // pointer.
    auto get = [&](const QString& n) {
        if (n == "Share") return delegate.shareStory();
        if (n == "FYMain") return delegate.mainStory();
        if (n == "Chat") return delegate.chatStory();
        if (n == "Group") return delegate.groupStory();
        if (n == "SettingTVM") return delegate.settingTVMStory();
        if (n == "WebView") return delegate.webViewStory();
        return UIStoryboardPtr();
    };
    for (const QString n : {"Share", "FYMain", "Chat", "Group", "SettingTVM", "WebView"})
        before.insert(n, get(n));
    // The home root is installed first so that showLoginStory really has one to replace; the null
    // mainViewController() below shows that it is gone.
    delegate.showMainStory();
    delegate.showLoginStory();
    EXPECT_EQ(delegate.mainViewController(), nullptr);
    for (const QString n : {"Share", "FYMain", "WebView"})
        EXPECT_NE(get(n), before.value(n)) << n.toStdString();
    for (const QString n : {"Chat", "Group", "SettingTVM"})
        EXPECT_EQ(get(n), before.value(n)) << n.toStdString();
    // Unlike showMainStory, a repeated call is not ignored, so code that holds a pointer to the
    // login root must not expect it to stay current.
    UIViewController* loginRoot = window->rootViewController();
    delegate.showLoginStory();
    EXPECT_NE(window->rootViewController(), loginRoot) << "every call builds a new login root";
}

TEST_F(ShellTest, NavigationOperationsPushTheirScenesWithProperties)
{
    // With status 2 tryLogin runs its block at once, so no login prompt can take the place of a
    // pushed screen.
    status = 2;
    delegate.showMainStory();
    FYMainViewController* home = delegate.mainViewController();
    delegate.showContactList(home);
    auto* top = qobject_cast<ContactListViewController*>(homeNav()->topViewController());
    ASSERT_TRUE(top) << "the contact list of \"Contact\"";

    delegate.showGroupDetail(top, "g1");
    EXPECT_EQ(homeNav()->topViewController()->property("groupId").toString(), "g1");
    // The qualified name bypasses the recording override and runs the real push. An ordinary call
    // would only add a route and leave the stack as it was.
    delegate.OrvaleFaceAppDelegate::makeChatUserId(homeNav()->topViewController(), "u9");
    UIViewController* chat = homeNav()->topViewController();
    EXPECT_EQ(chat->property("toID").toString(), "u9");
    EXPECT_FALSE(chat->property("forGroup").toBool());
    // The four are the home screen, the contact list, the group detail and the chat.
    EXPECT_EQ(homeNav()->viewControllers().size(), 4);

    // Type 655 leads to a chat with a user. The recorder takes the route without pushing, so the
    // single screen left shows the pop alone; with the real route the chat would lie on top of it.
    delegate.messageInfoClicked(655, "u7");
    EXPECT_EQ(homeNav()->viewControllers().size(), 1) << "a chat notice pops the home stack to its root";
    EXPECT_EQ(delegate.routes.last(), "makeChatUserId u7");

    UIViewController orphan; // no navigation controller: nothing is pushed
    delegate.showDiscover(&orphan);
    EXPECT_EQ(homeNav()->viewControllers().size(), 1);
    delegate.showUserShare(home, "u1", 3);
    EXPECT_EQ(homeNav()->viewControllers().size(), 1) << "category 3 opens nothing";
    delegate.showUserShare(home, "u1", 7);
    EXPECT_EQ(homeNav()->topViewController()->property("title").toString(), "我的匿名圈");
}

TEST_F(ShellTest, WaitingOverlayIsSingleAndMovesToTheLastCaller)
{
    UIViewController first, second;
    delegate.showWaiting(&first, "one");
    delegate.showWaiting(&second, "two");
    // An overlay released with deleteLater would still be found among the children, so pending
    // deletions are carried out before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.view()->findChildren<OLProgressHUD*>().isEmpty());
    const auto huds = second.view()->findChildren<OLProgressHUD*>();
    ASSERT_EQ(huds.size(), 1);
    EXPECT_EQ(huds.first(), delegate.hud());
    EXPECT_EQ(delegate.hud()->labelText(), "two");
    // The overlay now belongs to the second screen, yet hiding it through the first works: the
    // caller passed in need not be the one that shows it.
    delegate.hideWaiting(&first);
    EXPECT_EQ(delegate.hud(), nullptr);
    delegate.hideWaiting(&first); // nothing shown: nothing happens
    EXPECT_EQ(delegate.hud(), nullptr);
}

TEST_F(ShellTest, TryLoginRunsTheBlockOnlyWhenLoggedIn)
{
    // The values above 2 matter as much as those below: 4 and 8 are refused, so the decision
    // cannot be a plain "at least 2".
    const struct {
        int status;
        bool runs;
    } cases[] = {{0, false}, {1, false}, {2, true}, {4, false}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        status = c.status;
        // A new caller for each status, so that a prompt found in its view can only come from this
        // round.
        UIViewController caller;
        int ran = 0, cancelled = 0;
        delegate.tryLogin(&caller, "登录后就可以发起聊天进行对话啦", "login_icon_share_anoynm", [&] { ++ran; }, [&] { ++cancelled; });
        EXPECT_EQ(ran, c.runs ? 1 : 0);
        // Showing the prompt does not count as cancelling; the second block stays untouched in
        // every case.
        EXPECT_EQ(cancelled, 0);
        // When logged in the block has already run and there is no prompt to examine.
        if (c.runs)
            continue;
        UIViewController* pop = delegate.logVC();
        ASSERT_TRUE(pop);
        EXPECT_EQ(pop->sceneIdentifier(), "LoginPop");
        EXPECT_EQ(pop->property("loginTitle").toString(), "登录后就可以发起聊天进行对话啦");
        EXPECT_EQ(pop->view()->superview(), caller.view());
        // The block given to tryLogin travels as a property of the pop-up. It has not run yet at
        // this point, so ran goes from 0 to 1 here.
        pop->property("loginBlock").value<OLBlock>()(); // the pop-up runs it after a successful login
        EXPECT_EQ(ran, 1);
        // Taken off while the caller is still alive, since the caller is a local that ends with
        // this round.
        pop->view()->removeFromSuperview();
    }
}

TEST_F(ShellTest, LocalNotificationsAreRoutedAndOnlyTheReceivedOneIsCancelled)
{
    delegate.showMainStory();
    UIApplication* app = UIApplication::sharedApplication();
    // The fire date is counted from the fake clock, not from the system time, so advancing by the
    // same number of seconds reaches it exactly.
    auto make = [](const QString& action, const QVariantMap& info, int secs) {
        auto n = std::make_shared<UILocalNotification>();
        n->alertAction = action;
        n->userInfo = info;
        n->fireDate = UIClock::currentDateTime().addSecs(secs);
        return n;
    };
    auto remind = make("定时提醒", {{"id", "r1"}}, 10);
    auto later = make("定时提醒", {{"id", "r2"}}, 3600);
    app->scheduleLocalNotification(remind);
    app->scheduleLocalNotification(later);
    app->setApplicationState(UIApplicationStateActive);
    // Ten seconds reach the first reminder to the second and leave the other one 3590 seconds
    // ahead.
    UIClock::advance(10 * 1000);
    EXPECT_EQ(delegate.routes, QStringList{"showRemind 1 r1"});
    // Delivery removes the notification that fired and no other. The two share an action text, so
    // removing by that text would wrongly take both.
    EXPECT_EQ(app->scheduledLocalNotifications(), QList<UILocalNotificationPtr>{later}) << "the pending reminder is kept";

    app->setApplicationState(UIApplicationStateBackground);
    app->presentLocalNotificationNow(make("定时提醒", {{"id", "r3"}}, 0));
    EXPECT_EQ(delegate.routes.size(), 1) << "in the background a reminder only logs";

    // The application is still in the background here: unlike a reminder, a message notice is
    // routed in that state too. Type 625 leads to a group chat, where 655 leads to a user.
    app->presentLocalNotificationNow(make("消息通知", {{"type", 625}, {"id", "g5"}}, 0));
    EXPECT_EQ(delegate.routes.last(), "makeChatGroupId g5");
    // The share screen is the same object throughout, and the notices below are judged by the
    // category they leave it in.
    auto* share = qobject_cast<ShareViewController*>(delegate.mainViewController()->shareListController());
    ASSERT_TRUE(share);
    app->presentLocalNotificationNow(make("消息通知", {{"type", 3}, {"id", "x"}}, 0));
    EXPECT_EQ(share->category(), ShareViewController::kMessageBox);
    // The category was set by the notice before, so an unknown action that opened another page
    // would change it.
    app->presentLocalNotificationNow(make("其他", {}, 0));
    EXPECT_EQ(share->category(), ShareViewController::kMessageBox) << "another notice opens no page";
    app->presentLocalNotificationNow(make("亲友圈评论", {{"type", 7}}, 0));
    EXPECT_EQ(share->category(), ShareViewController::kAnonym);
    // The one left is the reminder an hour ahead. Notices presented at once do not stay in the
    // schedule, and handling them does not cancel what is waiting there.
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 1);
}

// Reminders lie up to 400 days ahead, beyond what one timer spans: the notification waits in steps and is
// delivered on its date, and cancelling it between steps leaves nothing to fire.
TEST_F(ShellTest, ALocalNotificationMonthsAheadFiresOnItsDateAndStaysCancellable)
{
    delegate.showMainStory();
    UIApplication* app = UIApplication::sharedApplication();
    app->setApplicationState(UIApplicationStateActive);
    // A day is 86,400,000 ms. The LL suffix keeps the products below in 64 bits: 40 days are
    // 3,456,000,000 ms, more than the 2,147,483,647 a 32-bit int holds, which is about 24.8 days.
    constexpr qint64 kDay = 24 * 3600 * 1000LL;
    auto make = [](const QString& id, int days) {
        auto n = std::make_shared<UILocalNotification>();
        n->alertAction = QStringLiteral("定时提醒");
        n->userInfo = {{"id", id}};
        n->fireDate = UIClock::currentDateTime().addDays(days);
        return n;
    };
    auto due = make("r40", 40);
    app->scheduleLocalNotification(due);
    // Stops one second short of the date. Together with the last second below this catches a
    // delivery that comes early as well as one that comes late.
    UIClock::advance(40 * kDay - 1000);
    EXPECT_TRUE(delegate.routes.isEmpty());
    EXPECT_EQ(app->scheduledLocalNotifications(), QList<UILocalNotificationPtr>{due});
    UIClock::advance(1000);
    EXPECT_EQ(delegate.routes, QStringList{"showRemind 1 r40"});
    EXPECT_TRUE(app->scheduledLocalNotifications().isEmpty());

    app->scheduleLocalNotification(make("r60", 60));
    // Half way to the date and beyond the 24.8 days of a 32-bit millisecond count, so the
    // cancellation falls in the middle of the wait.
    UIClock::advance(30 * kDay);
    app->cancelAllLocalNotifications();
    // 30 and 31 days make 61, one day past the date, so a wait that had survived the cancellation
    // would have fired by now.
    UIClock::advance(31 * kDay);
    EXPECT_EQ(delegate.routes.size(), 1) << "the cancelled reminder never fires";
}

TEST_F(ShellTest, PushedMessageBoxEntriesOpenTheChatOrTheMessageBox)
{
    delegate.showMainStory();
    // The cast gives the receiver the same class as the member function. The route methods are
    // virtual, so the chat still ends up in the recorder.
    OLEventHandler(QStringLiteral("ol.event.messageinfopushed")).attachEvent(static_cast<OrvaleFaceAppDelegate*>(&delegate), &OrvaleFaceAppDelegate::onMessageInfoPushed);
    OLNotificationCenter::defaultCenter().post("ol.event.messageinfopushed",
                                               OLAsyncResult::success(QVariantMap{{"type", 655}, {"friendId", "u1"}}));
    // A failed result carries no entry to open; the list below must still hold just the route from
    // the successful one.
    OLNotificationCenter::defaultCenter().post("ol.event.messageinfopushed", OLAsyncResult::failure(OLError()));
    EXPECT_EQ(delegate.routes, QStringList{"makeChatUserId u1"});
    // The notification centre is shared and outlives the test, so the delegate has to be detached
    // before the fixture destroys it.
    OLEventHandler(QStringLiteral("ol.event.messageinfopushed")).detachEvent(&delegate);
}

TEST_F(ShellTest, OpenedURLsGoToQQThenWeChatThenWeibo)
{
    weiboSDKCall::getInstance(); // made once, it registers with the Weibo client first
    OutsideClientsRecord::clear(); // the entry screen asked whether WeChat is installed
    // No client claims this URL, so the question passes down the whole chain, and the record shows
    // the order in which they were asked.
    EXPECT_FALSE(UIApplication::sharedApplication()->dispatchOpenURL(QUrl("wx123://oauth?code=1")));
    EXPECT_EQ(OutsideClientsRecord::asked(),
              (QStringList{"qq.CanHandleOpenURL wx123://oauth?code=1", "wechat.handleOpenURL wx123://oauth?code=1",
                           "weibo.handleOpenURL wx123://oauth?code=1"}));

    // Claims every URL and writes nothing to the record, so an empty record afterwards means that
    // neither of the other two clients was asked.
    struct TakingQQ : TencentOAuthBackend {
        bool canHandleOpenURL(const QUrl&) override { return true; }
        bool handleOpenURL(const QUrl&) override { return true; }
        bool authorize(const QStringList&, bool) override { return false; }
        void logout(TencentSessionDelegate*) override {}
    };
    TencentOAuth::setBackend(std::make_unique<TakingQQ>());
    OutsideClientsRecord::clear();
    EXPECT_TRUE(UIApplication::sharedApplication()->dispatchOpenURL(QUrl("tencent1://x")));
    EXPECT_TRUE(OutsideClientsRecord::asked().isEmpty()) << "the WeChat client never sees a URL the QQ client took";
    // The backend is static state: left in place, this one would go on claiming the URLs of later
    // tests.
    TencentOAuth::setBackend(nullptr);
}

TEST_F(ShellTest, EnteringTheBackgroundAndForegroundPostTheLifecycleNotices)
{
    UIApplication* app = UIApplication::sharedApplication();
    // Set before the observer is added, so that a notice caused by this first change is not
    // counted.
    app->setApplicationState(UIApplicationStateActive);
    QObject observer;
    QStringList seen;
    for (const QString& n : {OFNotifyEnterBackground, OFNotifyEnterForeground})
        NSNotificationCenter::defaultCenter()->addObserver(&observer, n, [&](const NSNotification& note) { seen.append(note.name); });
    // One step out and one step back, each expected to post exactly one notice, in that order.
    app->setApplicationState(UIApplicationStateBackground);
    app->setApplicationState(UIApplicationStateActive);
    EXPECT_EQ(seen, (QStringList{OFNotifyEnterBackground, OFNotifyEnterForeground}));
}

TEST_F(ShellTest, AScreenThatWentAwayReceivesNoCallback)
{
    class Screen : public BaseUIViewController {
    public:
        // The counter lives outside the screen, so it can still be read after the screen has been
        // deleted.
        int* hits;
        explicit Screen(int* h) : hits(h) {}
        void onResult(const OLAsyncResult&) { ++*hits; }
    };
    int hits = 0;
    auto* leaving = new Screen(&hits);
    OLAsyncCallback toLeaving(leaving, &Screen::onResult);
    // Switched off after the callback was built but before it is invoked: the switch has to be
    // honoured at the call, not just noted at construction.
    setInvokeCallback(leaving, false);
    toLeaving.invokeInMainThread(OLAsyncResult::success());
    // Lets queued calls run. Without it the count would be 0 merely because nothing had been
    // delivered yet.
    oltest::drainEvents();
    EXPECT_EQ(hits, 0) << "a screen that switched its callbacks off";

    auto* gone = new Screen(&hits);
    OLAsyncCallback toGone(gone, &Screen::onResult);
    // Both the call and the delayed block are issued while the screen is alive and come due after
    // it is deleted, which is the case that would touch a dead object.
    toGone.invokeInMainThread(OLAsyncResult::success());
    performBlock(gone, [&] { ++hits; }, 1.0);
    delete gone;
    oltest::drainEvents();
    // Two seconds on the fake clock pass the block's delay of one second.
    UIClock::advance(2000);
    EXPECT_EQ(hits, 0) << "a destroyed screen";

    // The counterpart to the two cases above: a live screen does receive its result, so the zeros
    // are not due to delivery being broken.
    auto* staying = new Screen(&hits);
    OLAsyncCallback(staying, &Screen::onResult).invokeInMainThread(OLAsyncResult::success());
    EXPECT_TRUE(oltest::waitUntil([&] { return hits == 1; }));
    delete leaving;
    delete staying;
}

TEST_F(ShellTest, BackButtonOnlyOnScreensBelowTheRoot)
{
    OLInstallBarItemSpacing();
    delegate.showMainStory();
    FYMainViewController* home = delegate.mainViewController();
    // The home screen is the root of its navigation stack, so there is nothing to go back to and
    // no item is set.
    initBackButton(home);
    EXPECT_EQ(home->navigationItem()->leftBarButtonItem(), nullptr);
    auto* next = new BaseUIViewController;
    homeNav()->pushViewController(next, false);
    initBackButton(next);
    const auto items = next->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(items.size(), 2) << "a -12 point space, then the button";
    EXPECT_EQ(items.first()->width(), -12);
    auto* button = qobject_cast<UIButton*>(items.last()->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "返回");
    // Tapping pops the pushed screen, which leaves the home screen on top again.
    uitest::tap(button);
    EXPECT_EQ(homeNav()->topViewController(), home);
    // The setter is static state, so it is cleared to keep the extra spacing item out of other
    // tests.
    UINavigationItem::setSideItemSetter(nullptr);
}

} // namespace
