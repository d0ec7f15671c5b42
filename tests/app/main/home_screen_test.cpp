// The home screen and the tab screen offscreen against devserver: the signed-in home screen with its pages, tip,
// side bar and relationship list (the login prompt first when logged out); the call screens presented over the
// home screen from the call manager's status events (one screen while its call lasts, the 3G warning); the tab
// screen as root with its profile and connection bars, and the end of its subscriptions with the screen; the
// start-up prompt of an unfinished address-book step, once per login.
#include "main_fixture.h"
#include "ui_driving.h"

#include "Setting/SettingAcctViewController.h"
#include "Talk/ContactHistoryViewController.h"
#include "Talk/TalkScenes.h"
#include "Talk/TalkViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Login/LoginPopViewController.h"
#include "Login/RecommendVController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Main/FYMainViewController.h"
#include "Main/MainViewController.h"
#include "Main/OLCallPresenter.h"
#include "Relationship/FamilyListVC.h"
#include "Relationship/RelationshipListViewController.h"
#include "Share/FamilyShareViewController.h"
#include "Share/ShareViewController.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLCallManager.h"
#include "Manager/SDKManager.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLUserDefaults.h"

#include <QFile>
#include <QTest>

#include "qstring_print.h"

using logintest::AppHarness;

namespace {

// Drives the home screen through taps, made-up call events and changes of login status, then
// checks the controllers, the alerts and the analytics log that result. A test signs in, or starts
// logged out, through the fixture and keeps the returned home screen for its checks. Call events
// go straight into the call manager, so no second party is needed, and the event queue is drained
// before a result is read.
class HomeScreenTest : public maintest::MainScreenFixture {
protected:
    // Builds a new OLCallInfo for each event, always with number 80001, so the call ID is what
    // ties the events of one call together and tells two calls apart. The second argument is true
    // up to status 5: status 4 passes true, 13 and 21 pass false. Draining the queue lets queued
    // reactions run before the caller checks the screen.
    static void postCall(qint64 id, int status)
    {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallID(id);
        info->setRemoteNumber(QStringLiteral("80001"));
        info->setCallStatus(status);
        OLFactory::GetInstance()->callManager()->doCallStatusChange(info, status <= 5, nullptr);
        oltest::drainEvents();
    }
    // Searches the whole log for the name as plain bytes, so a hit means it was written at some
    // point, not when or how often. A log that cannot be opened gives false, the same answer as a
    // missing name.
    static bool analyticsHas(const QString& name)
    {
        QFile f(OLAnalyticsLogPath());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(name.toUtf8());
    }
};

TEST_F(HomeScreenTest, SignedInHomeShowsPortraitSharePageTipAndFamilyPageOnATap)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->title(), "托维玛");
    EXPECT_FALSE(home->imgViewPortrait()->image().isNull());
    EXPECT_EQ(home->currentPage(), 1) << "the share list is the first page";
    auto* share = qobject_cast<ShareViewController*>(home->shareListController());
    ASSERT_TRUE(share) << "the share page is the share container";
    EXPECT_EQ(share->category(), ShareViewController::kAnonym);
    EXPECT_EQ(share->view()->superview(), home->containerView());
    EXPECT_FALSE(home->imageViewShareTip()->isHidden()) << "a new user's family feed is empty: the tip invites";
    EXPECT_EQ(home->messageButton()->superview(), window) << "the hot area sits on the key window while shown";

    // This has to come before the first tap on the family button: the family controller is made on
    // that tap and then kept, so a null pointer proves inaction only until then.
    uitest::tap(home->btnShare());
    EXPECT_EQ(home->familyArrangeVC(), nullptr) << "the current page's button does nothing";
    uitest::tap(home->btnBuddyList());
    EXPECT_EQ(home->currentPage(), 0);
    UIViewController* family = home->familyArrangeVC();
    ASSERT_TRUE(family);
    EXPECT_EQ(family->view()->superview(), home->containerView());
    // The page that is switched away loses its place in the container, but its controller lives
    // on. The pointer comparisons after the next two taps rely on that.
    EXPECT_EQ(share->view()->superview(), nullptr);
    EXPECT_TRUE(analyticsHas("E1007"));
    uitest::tap(home->btnShare());
    uitest::tap(home->btnBuddyList());
    EXPECT_EQ(home->familyArrangeVC(), family) << "each child is made once";
    EXPECT_EQ(home->shareListController(), share);

    // showSharePage pops to the home screen and leaves its own page alone.
    home->navigationController()->pushViewController(new UIViewController, false);
    // The last tap left the family page (0) current, so finding 0 again shows that the home screen
    // did not switch to its share page (1). The argument still reaches the share container: 100
    // leaves it at kMessageBox although its view is not in the home container.
    home->showSharePage(100);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
    EXPECT_EQ(home->currentPage(), 0);
    EXPECT_EQ(share->category(), ShareViewController::kMessageBox);
}

// While the share page is the placeholder container, asking the home screen for the family feed opens the feed over it.
TEST_F(HomeScreenTest, TheFamilyFeedOpensAsTheShareContainersPage)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    auto* share = qobject_cast<ShareViewController*>(home->shareListController());
    ASSERT_TRUE(share) << "the home screen's share page is the share container";
    // Both entry points must give the same result, so they share one loop body. The pairs name
    // std::function explicitly because the two lambdas have different types and could not
    // otherwise form one list.
    for (const auto& [name, open] : {std::pair<const char*, std::function<void()>>{"showSharePage 0", [home] { home->showSharePage(0); }},
                                     std::pair<const char*, std::function<void()>>{"showFamilySharePage", [home] { home->showFamilySharePage(); }}}) {
        home->navigationController()->popToRootViewControllerAnimated(false);
        // The container goes back to kAnonym before each call. Without this the second pass would
        // find kFamily left over from the first and would succeed even if showFamilySharePage did
        // nothing.
        share->showSharePage(ShareViewController::kAnonym);
        open();
        EXPECT_EQ(home->navigationController()->topViewController(), home) << name << ": the feed opens in place";
        EXPECT_EQ(share->category(), ShareViewController::kFamily) << name;
        auto* feed = qobject_cast<FamilyShareViewController*>(share->familyController());
        ASSERT_TRUE(feed) << name;
        EXPECT_FALSE(feed->share()) << name << ": the feed, not one share's page";
    }
    home->showSharePage(ShareViewController::kAnonym);
    EXPECT_EQ(share->category(), ShareViewController::kAnonym);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
}

// Covers a page laid out before the resize as well as one made after it. Both must end up with the
// bounds of the home container, which itself must span the new window width.
TEST_F(HomeScreenTest, AResizedWindowKeepsEachPageFillingTheHome)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const CGSize before = UIScreen::mainScreen()->bounds().size();
    window->resize(700, 850); // as the window system resizes it
    // The order matters: pending events are handled first, then the layout pass brings the frames
    // up to date. Frames read earlier could still belong to the old size.
    oltest::drainEvents();
    window->layoutTreeIfNeeded();
    // The share page is already current, so its tap changes nothing and the pass checks that an
    // existing view followed the resize. The family controller is first made by the tap in the
    // second pass, when the window is already 700 wide.
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share ? "share page" : "family page");
        uitest::tap(share ? home->btnShare() : home->btnBuddyList());
        UIViewController* page = share ? home->shareListController() : home->familyArrangeVC();
        ASSERT_TRUE(page);
        window->layoutTreeIfNeeded();
        EXPECT_EQ(home->containerView()->convertRectToView(home->containerView()->bounds(), window).width(), 700);
        EXPECT_EQ(page->view()->frame(), home->containerView()->bounds()) << "the page fills the home's container";
    }
    EXPECT_EQ(CGRectGetMaxX(home->messageButton()->frame()), 700) << "the hot area at the window's right edge";
    window->resize(int(before.width()), int(before.height()));
    oltest::drainEvents();
}

// The page titles and the side bar follow a resized window, narrower or wider than at launch: the two titles meet
// at the strip's middle and each is reached by a tap; the opened bar's dimming covers the whole window (a tap at
// its far edge closes the bar) and its panel, with the menu in it, keeps its share of the width.
TEST_F(HomeScreenTest, AResizedWindowKeepsThePageTitlesCentredAndTheSideBarCovering)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    OLSideBarController* bar = leftSideBar(home->navigationController());
    ASSERT_TRUE(bar);
    const CGSize before = UIScreen::mainScreen()->bounds().size();
    // Each size is checked with the side bar opened and closed again, so the second pass also
    // shows that a bar already used at 700 adapts to 320. The titles must meet at x = 350 in the
    // first pass and at x = 160 in the second.
    for (const QSize size : {QSize(700, 850), QSize(320, 480)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        oltest::drainEvents();
        window->layoutTreeIfNeeded();
        // Both titles are converted to window coordinates, because their own frames are relative
        // to their parents and could not be compared with the middle of the window.
        const CGRect family = home->btnBuddyList()->convertRectToView(home->btnBuddyList()->bounds(), window);
        const CGRect share = home->btnShare()->convertRectToView(home->btnShare()->bounds(), window);
        EXPECT_EQ(CGRectGetMaxX(family), size.width() / 2.0) << "the family title ends at the middle";
        EXPECT_EQ(CGRectGetMinX(share), size.width() / 2.0) << "the share title starts there";
        // Only the returned success counts here; the point itself is not used afterwards. A title
        // could have the right frame and still be out of reach of a tap, which the frame checks
        // alone would miss.
        QPoint at;
        EXPECT_TRUE(uitest::touchPoint(home->btnBuddyList(), &at));
        EXPECT_TRUE(uitest::touchPoint(home->btnShare(), &at));

        uitest::tap(home->viewSettingBk(), QPoint(20, 20));
        ASSERT_TRUE(bar->isOpen());
        window->layoutTreeIfNeeded();
        const CGRect panel = bar->contentView()->convertRectToView(bar->contentView()->bounds(), window);
        EXPECT_EQ(panel, CGRect(0, 0, size.width() * OLSideBarController::kPanelShare, size.height()));
        // The backdrop picture is left out, so the check applies to the menu views laid over it.
        // They must take the panel's bounds, not keep the width they had at an earlier window
        // size.
        for (UIView* menu : bar->contentView()->subviews()) {
            if (menu != bar->backdropView()) {
                EXPECT_EQ(menu->frame(), bar->contentView()->bounds()) << "the menu fills the panel";
            }
        }
        // The dimming is expected as the first subview of the bar's view; value(0) yields null on
        // an empty list, which the assertion reports. The tap lands 5 from the right edge at half
        // height: (695, 425) in the first pass and (315, 240) in the second.
        UIView* dim = bar->view()->subviews().value(0);
        ASSERT_TRUE(dim);
        uitest::tap(dim, QPoint(size.width() - 5, size.height() / 2));
        EXPECT_FALSE(bar->isOpen()) << "the dimming reaches the window's far edge";
    }
    window->resize(int(before.width()), int(before.height()));
    oltest::drainEvents();
}

TEST_F(HomeScreenTest, PortraitOpensTheSideBarAndTheHotAreaTheRelationshipList)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    OLSideBarController* bar = leftSideBar(home->navigationController());
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isOpen());
    uitest::tap(home->viewSettingBk(), QPoint(20, 20));
    EXPECT_TRUE(bar->isOpen());
    // The panel is frosted with the home screen it opened over.
    const UIImage frost = bar->backdropView()->image();
    ASSERT_FALSE(frost.isNull());
    EXPECT_NEAR(frost.size().width(), home->navigationController()->view()->bounds().width(), 1);
    EXPECT_EQ(bar->backdropView()->superview(), bar->contentView());
    // The bar is closed before the hot area is tapped, since its open dimming covers the window
    // and a tap there closes the bar.
    bar->showHideSidebar();

    uitest::tap(home->messageButton());
    auto* list = qobject_cast<FamilyListVC*>(home->navigationController()->topViewController());
    ASSERT_TRUE(list) << "the hot area opens the graph and list switch";
    EXPECT_EQ(list->currentPageType(), FamilyListVC::PageList);
    ASSERT_TRUE(list->relationshipListVC());
    EXPECT_EQ(list->relationshipListVC()->title(), "我的亲友录");
    EXPECT_TRUE(list->relationshipListVC()->noFamilyTipVC()) << "a new account gets the no-family tip";
    // The button's parent is the window, not the home view, so covering the home screen with a
    // pushed one would not remove it. The home screen has to take it off itself, or it would stay
    // on top of the list.
    EXPECT_EQ(home->messageButton()->superview(), nullptr) << "the hot area leaves with the screen";
}

// Three ways in are tried without an account. The hot area and the portrait each bring up the
// login prompt with a title of their own, and neither pushes a screen nor opens the side bar. A
// call gives the network alert instead and makes no call screen.
TEST_F(HomeScreenTest, LoggedOutTheLoginPromptComesFirst)
{
    FYMainViewController* home = homeLoggedOut();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->imageViewShareTip()->isHidden()) << "nothing to invite to without an account";
    uitest::tap(home->messageButton());
    LoginPopViewController* pop = shownLoginPrompt();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->property("loginTitle").toString(), "登录后就可以查看你的亲友录了");
    EXPECT_EQ(pop->property("loginIcon").toString(), "login_icon_share");
    EXPECT_EQ(home->navigationController()->viewControllers().size(), 1);
    uitest::tap(pop->btnCancel()); // closed before the next thing is touched

    uitest::tap(home->viewSettingBk(), QPoint(20, 20));
    pop = shownLoginPrompt();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->property("loginTitle").toString(), "立即登录，设置我的信息吧");
    EXPECT_FALSE(leftSideBar(home->navigationController())->isOpen());

    home->makeCall(QStringLiteral("80001"), false);
    EXPECT_EQ(alertMessages(), QStringList{"网络无法连接，请稍后再试"});
    EXPECT_EQ(home->talkVC(), nullptr);
}

TEST_F(HomeScreenTest, AnUnfinishedAddressBookStepIsPresentedAtTheNextLogin)
{
    const QString mobile = logintest::freshMobile();
    // The registration ends signed in, with its text message code fetched from the test server
    // through the callback. The same mobile number and password are used again below for the
    // second login.
    ASSERT_TRUE(oltest::registerThroughSteps(AppHarness::login(), mobile, QStringLiteral("secret12"),
                                             [this](const QString& m) { return h.smsCode(m); }));
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    ASSERT_TRUE(oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000));
    FYMainViewController* home = delegate->mainViewController();
    oltest::drainEvents();
    EXPECT_FALSE(home->navigationController()->presentedViewController()) << "nothing left unfinished";

    // The step was left unfinished in this login: the next login presents it over the home screen, once.
    const QString key = RecommendVController::unfinishedKey(OLFactory::GetInstance()->accountManager()->account()->userId());
    OLUserDefaults::standardUserDefaults().setObject(true, key);
    ASSERT_TRUE(h.logout());
    ASSERT_EQ(delegate->mainViewController(), home) << "the home screen stays the root";
    OLError error;
    ASSERT_TRUE(AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(mobile, QStringLiteral("secret12")), &error));
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    // Reaching LoggedIn does not mean the step is already on screen, so its presentation is waited
    // for separately.
    ASSERT_TRUE(oltest::waitUntil([&] { return home->navigationController()->presentedViewController() != nullptr; }, 15000));
    auto* step = qobject_cast<RecommendVController*>(home->navigationController()->presentedViewController());
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->isModeled());
    // Closed with the flag still set, the step does not come back while this login lasts.
    step->dismissViewControllerAnimated(false);
    oltest::drainEvents();
    ASSERT_EQ(home->navigationController()->presentedViewController(), nullptr);
    // Runs the appearance step again by hand while the flag is still true. With the flag
    // unchanged, only the memory of having shown the step in this login can keep it away.
    home->viewDidAppear(false);
    oltest::drainEvents();
    EXPECT_EQ(home->navigationController()->presentedViewController(), nullptr) << "once per login";
    // The defaults are shared by the whole program, so the flag is cleared here to keep it from
    // outlasting the test.
    OLUserDefaults::standardUserDefaults().setObject(false, key);
}

// The tip shows when either unread count is above zero, whatever the login status, or when status
// 2 goes with no family shares. So {2, 3, 1, 0} shows it despite the three shares, and {0, 0, 1,
// 0} shows it while logged out. Status 8 does not count as signed in: {8, 0, 0, 0} hides it.
TEST(ShareTip, ShowsForUnreadCommentsAndForAnEmptyFamilyFeedOfASignedInUser)
{
    struct Case {
        const char* name;
        int status, familyShares, familyUnread, anonymUnread;
        bool hidden;
    } cases[] = {
        {"signed in, empty feed", 2, 0, 0, 0, false},
        {"signed in, feed with shares", 2, 3, 0, 0, true},
        {"signed in, unread family comment", 2, 3, 1, 0, false},
        {"signed in, unread anonymous comment", 2, 3, 0, 2, false},
        {"logged out, empty cache", 0, 0, 0, 0, true},
        {"logged out, cached shares", 0, 5, 0, 0, true},
        {"offline, empty feed", 8, 0, 0, 0, true},
        {"logged out, unread comment", 0, 0, 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OLShareTipHidden(static_cast<OLLoginStatus>(c.status), c.familyShares, c.familyUnread, c.anonymUnread), c.hidden) << c.name;
}

// The presenter's own rules, over a placeholder call scene (the call screen shows the status bar itself).
struct PlaceholderCallScene {
    // Replaces the registered call scene for as long as this object lives. It has to exist before
    // the first call event, because the call screen is created in answer to that event.
    PlaceholderCallScene()
    {
        UIStoryboard::registerScene("Talk", "TalkViewController",
                                    [] { return new UIPlaceholderViewController("Talk", "TalkViewController"); });
    }
    // Registers the real call scenes again. As a destructor it also runs when a failed ASSERT
    // leaves the test early, so later tests that need the real TalkViewController still get it.
    ~PlaceholderCallScene() { OLRegisterTalkScenes(); }
};

// Follows three calls: 11 takes the screen, 12 arrives while 11 lasts and is turned away, and 13
// comes after 11 has ended. The status bar is the outward sign of the presenter's state, hidden
// while the call on screen lasts and shown once that call ends.
TEST_F(HomeScreenTest, OneCallScreenWhileItsCallLastsAndTheStatusBarComesBack)
{
    PlaceholderCallScene placeholder;
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    UIApplication* app = UIApplication::sharedApplication();

    postCall(11, 1);
    UIViewController* first = home->talkVC();
    ASSERT_TRUE(first);
    EXPECT_EQ(home->navigationController()->presentedViewController(), first);
    // The call is handed over as a property of the controller, which is why a plain placeholder
    // can receive it and be checked for call 11.
    EXPECT_EQ(first->property("incomingCall").value<OLCallInfoPtr>()->callID(), 11);
    EXPECT_TRUE(app->isStatusBarHidden());

    postCall(11, 4); // connected
    postCall(12, 1); // a second caller: the bridge ends it busy, the screen stays
    EXPECT_EQ(home->talkVC(), first);
    EXPECT_EQ(home->navigationController()->presentedViewController(), first);
    // The end event carries ID 12 while the screen belongs to 11, so it must be ignored. Acting on
    // the status alone would bring the status bar back in the middle of call 11.
    postCall(12, 13);
    EXPECT_TRUE(app->isStatusBarHidden()) << "the refused caller's end is not the end of the call on screen";

    postCall(11, 5);
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_FALSE(home->callPresenter()->isScreenCallActive());

    // The test has not dismissed the screen of call 11, so the presenter must replace it. A new
    // controller shows that the old one was not reused with the details of call 13.
    postCall(13, 1); // the ended call's screen gives way
    UIViewController* second = home->talkVC();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(home->navigationController()->presentedViewController(), second);
    postCall(13, 21);
    EXPECT_FALSE(app->isStatusBarHidden());
    // A further end status for a call already ended must leave the status bar showing, so ending
    // twice has to be harmless.
    postCall(13, 22);
    EXPECT_FALSE(app->isStatusBarHidden());
    home->navigationController()->dismissViewControllerAnimated(false);
}

// A person's call records open over the caller through the navigation interface and list the calls the call
// manager kept with that person; back returns to the caller.
TEST_F(HomeScreenTest, APersonsCallHistoryOpensOverTheCallerWithTheKeptCalls)
{
    PlaceholderCallScene placeholder;
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    for (int status : {1, 4, 5}) // an answered call from 80001
        postCall(21, status);
    // Status 1 brought up a call screen over the home screen. It is dismissed first, so that the
    // history opens over the home screen and not beneath a call.
    home->navigationController()->dismissViewControllerAnimated(false);
    auto person = std::make_shared<OLBuddy>();
    person->setFriendId(QStringLiteral("80001"));
    delegate->showCallHistory(home, person);
    auto* history = qobject_cast<ContactHistoryViewController*>(home->navigationController()->topViewController());
    ASSERT_TRUE(history);
    oltest::drainEvents();
    EXPECT_EQ(history->title(), "通话记录");
    // Three events give one record because they share call ID 21. The person's friend ID, 80001,
    // equals the remote number set by postCall, which is how the record is found for that person.
    ASSERT_EQ(history->callList().size(), 1);
    EXPECT_EQ(history->callList().first()->recordType(), OLConfluence::TypeIn);
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 1);
    uitest::tapBack(history);
    oltest::drainEvents();
    EXPECT_EQ(home->navigationController()->topViewController(), home);
}

TEST_F(HomeScreenTest, OnThreeGAnOutgoingCallWaitsForTheWarning)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    // The network setting is static and outlives the test, so the last line sets it to -1. Here 2
    // stands for 3G, and 5 further down for Wi-Fi.
    OLRadioInfo::setStatusBarNetworkItem(2);
    // Button 0 declines and button 1 goes ahead. The case that starts a call must stay last: its
    // call screen would break the next pass, which expects none before the answer.
    struct Case {
        bool video;
        NSInteger button;
        const char* message;
        bool starts;
    } cases[] = {
        {true, 0, "在3G网络下,视频通话质量可能较差,并产生较大的流量消耗", false},
        {false, 0, "在3G网络下,语音通话质量可能较差,并产生较大的流量消耗", false},
        {true, 1, "在3G网络下,视频通话质量可能较差,并产生较大的流量消耗", true},
    };
    for (const Case& c : cases) {
        home->makeCall(QStringLiteral("80002"), c.video);
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
        UIAlertView* alert = UIAlertView::visibleAlerts().first();
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(home->talkVC(), nullptr) << "nothing starts before the answer";
        uitest::tapSheetButtonAtIndex(alert, c.button);
        EXPECT_EQ(home->talkVC() != nullptr, c.starts) << c.message;
    }
    ASSERT_TRUE(home->talkVC());
    auto* talk = qobject_cast<TalkViewController*>(home->talkVC());
    ASSERT_TRUE(talk);
    EXPECT_EQ(talk->remoteNumber(), "80002");
    EXPECT_TRUE(talk->withVideo());
    home->navigationController()->dismissViewControllerAnimated(false);
    // The screen was dismissed without any end event for the call, so the test itself puts the
    // application-wide status bar back before the next call.
    UIApplication::sharedApplication()->setStatusBarHidden(false);

    OLRadioInfo::setStatusBarNetworkItem(5); // Wi-Fi: at once
    home->makeCall(QStringLiteral("80003"), false);
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    ASSERT_TRUE(home->talkVC());
    ASSERT_TRUE(qobject_cast<TalkViewController*>(home->talkVC()));
    EXPECT_EQ(qobject_cast<TalkViewController*>(home->talkVC())->remoteNumber(), "80003");
    home->navigationController()->dismissViewControllerAnimated(false);
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    OLRadioInfo::setStatusBarNetworkItem(-1);
}

// Runs the same sign-in and call helpers with the tab screen in place of the home screen as the
// window's root.
class TabScreenTest : public HomeScreenTest {
protected:
    // To be called after signing in, because a sign-in makes the home screen the root again and
    // would displace the tab screen.
    MainViewController* tabRoot()
    {
        auto* tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
        window->setRootViewController(tabs);
        return tabs;
    }
};

TEST_F(TabScreenTest, ProfileBarForAnAccountWithoutNameOpensTheProfileAndGoes)
{
    ASSERT_TRUE(signIn());
    MainViewController* tabs = tabRoot();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->viewControllers().size(), 4);
    EXPECT_EQ(tabs->selectedIndex(), NSUInteger(MainViewController::kConversationTab));
    EXPECT_EQ(tabs->viewControllers().at(0)->tabBarItem()->title(), "拨号");
    EXPECT_EQ(tabs->viewControllers().at(1)->tabBarItem()->title(), "对话");
    EXPECT_EQ(tabs->viewControllers().at(2)->tabBarItem()->title(), "联系人");
    EXPECT_EQ(tabs->viewControllers().at(3)->tabBarItem()->title(), "我");
    EXPECT_FALSE(tabs->tabBar()->selectionIndicatorImage().isNull()) << "the selected tab lies on tab_sel";
    FloatingBar* bar = tabs->floatingBar();
    ASSERT_TRUE(bar) << "a new account has no name";
    EXPECT_EQ(bar->title(), "亲，点击这里设置个性昵称和头像吧！");
    EXPECT_EQ(bar->frame().y(), 64.01);

    uitest::tap(bar->btnTip());
    // The tap changes the selected tab as well as pushing a page, so the navigation controller is
    // read from the selection after the tap. The account page must be on top of it.
    auto* nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(nav);
    auto* info = qobject_cast<SettingAcctViewController*>(nav->topViewController());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isCurrentUser());
    // The profile bar is gone altogether once used, unlike the connection bar, which is kept and
    // only hidden.
    EXPECT_EQ(tabs->floatingBar(), nullptr);
}

TEST_F(TabScreenTest, ALostRegistrationShowsTheConnectionBarAndARegistrationHidesIt)
{
    ASSERT_TRUE(signIn());
    MainViewController* tabs = tabRoot();
    // The shell makes the home screen the root again at every sign-in; here the tab screen stays the root.
    delegate->setWindow(nullptr);
    FloatingBar* net = tabs->netInfoBar();
    ASSERT_TRUE(net);
    EXPECT_TRUE(net->isHidden());
    // Feeds the SIP account result directly to the login manager, so no network has to fail. A
    // failure with 503 leads to Offline, and a registration with 200 leads back to LoggedIn.
    AppHarness::login()->processSipAccountState(OLSipAccountFailed, 503);
    ASSERT_TRUE(waitStatus(OLLoginStatus::Offline));
    // The status wait watches the login state, while the bar follows from an event about it.
    // Draining the queue lets that event arrive before the bar is checked.
    oltest::drainEvents();
    EXPECT_FALSE(net->isHidden());
    EXPECT_EQ(net->title(), "当前网络不可用，请检查您的网络设置");
    AppHarness::login()->processSipAccountState(OLSipAccountRegistered, 200);
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    oltest::drainEvents();
    EXPECT_TRUE(net->isHidden());
    EXPECT_EQ(tabs->netInfoBar(), net) << "one connection bar";
    delegate->setWindow(window);
}

TEST_F(TabScreenTest, ConversationsGoToTheFirstTabAndEventsStopWithTheScreen)
{
    ASSERT_TRUE(signIn());
    MainViewController* tabs = tabRoot();
    // Another tab is selected first, so that ending on the conversation tab can only come from
    // makeConversation.
    tabs->setSelectedIndex(2);
    tabs->makeConversation(QStringLiteral("u42"));
    EXPECT_EQ(tabs->selectedIndex(), NSUInteger(MainViewController::kConversationTab));
    auto* nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), "u42");

    // The application delegate reaches the same operation on the window's root.
    nav->popToRootViewControllerAnimated(false);
    tabs->setSelectedIndex(2);
    // The page for u42 was popped and the tab changed, so finding u43 on the same navigation
    // controller shows that the delegate's call did the work itself.
    delegate->makeConversation(QStringLiteral("u43"));
    EXPECT_EQ(tabs->selectedIndex(), NSUInteger(MainViewController::kConversationTab));
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), "u43");

    // Every event the screen attached to ends with it: a post after its end reaches nothing.
    const QStringList names = {OLEventCallStatusChange, OLEventKickOut, OLEventLoginStatusChanged, OLEventPasswordChanged,
                               OLEventShareCommonNew, OLEventRealTimeCommentUpdate};
    // The guard turns null if replacing the root or the deferred deletion below already destroys
    // the screen. The explicit delete then does nothing; otherwise it ends the screen here, so
    // either way it is gone before the posts.
    QPointer<MainViewController> guard(tabs);
    window->setRootViewController(nullptr);
    // Runs deletions requested with deleteLater at once, without waiting for control to return to
    // the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete guard.data();
    // A subscription that outlived the screen would now be called on a destroyed object. Draining
    // afterwards also gives queued deliveries their chance to arrive before the alerts are
    // checked.
    for (const QString& name : names)
        OLNotificationCenter::defaultCenter().post(name, OLAsyncResult::success());
    oltest::drainEvents();
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
}

} // namespace
