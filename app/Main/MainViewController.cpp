/*
 * Builds the tabs from storyboards, lays two floating bars over them and turns application events
 * into call handling, alerts, sounds or the return to login. viewDidLoad does the whole setup: tab
 * items and call presenter first, then the tabs, the event subscriptions and finally the bars.
 * Calls are passed on to the presenter, while random calls and conversations first check the login
 * status, which is read afresh from the login manager. Changes to either bar end in
 * layoutFloatingBars, which gives the tabs their top inset. Alerts come back through one delegate
 * method that tells them apart by tag.
 */
#include "MainViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Chat/ChatViewController.h"
#include "Common/MsgVoiceManager.h"
#include "Login/LoginCommon.h"
#include "Main/ui/FloatingBar.h"
#include "Main/MainStyle.h"
#include "Main/OLCallPresenter.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMessageManager.h"
#include "OrvaleFaceAppDelegate.h"

namespace {

// Events of managers the registry does not hold yet; their names are the service's.
constexpr const char* kEventFlowerReceived = "ol.event.flowerreceived";
constexpr const char* kEventFollowChanged = "ol.event.follow.weiboupdate";
constexpr int kNetwork3G = 2;
constexpr int kErrorPasswordRefused = 10000002;
const QString kOffline = QStringLiteral("网络无法连接，请稍后再试");

OLLoginManager* loginManager() { return OLFactory::GetInstance()->loginManager(); }
// Without a login manager the answer is LoggedOut, so requireLogin refuses and the connection bar
// stays hidden.
OLLoginStatus loginStatus()
{
    OLLoginManager* login = loginManager();
    return login ? login->currentLoginStatus() : OLLoginStatus::LoggedOut;
}

// The selected picture is found by name: "MainTabDial" leads to "MainTabDial_sel".
UITabBarItem* tabItem(QObject* owner, const QString& title, const QString& image)
{
    auto* item = new UITabBarItem(owner);
    item->setTitle(title);
    item->setImage(UIImage::imageNamed(image));
    item->setSelectedImage(UIImage::imageNamed(image + QStringLiteral("_sel")));
    return item;
}

} // namespace

MainViewController::MainViewController() = default;

MainViewController::~MainViewController()
{
    // No notification may reach a handler of a destroyed screen.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    OLLog(OLLogLevelInfo, QStringLiteral("MainViewController 析构!"));
}

void MainViewController::viewDidLoad()
{
    UITabBarController::viewDidLoad();
    // The items must exist before they are paired with controllers below, and the presenter before
    // the call event is attached, because onCallStatusChange uses m_calls without a check.
    buildTabs();
    m_calls = new OLCallPresenter(this);

    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // Prefers the delegate's storyboard and loads it by name when there is none; null comes out if
    // neither way gives a storyboard.
    auto initial = [app](UIStoryboardPtr story, const char* name) {
        if (!story)
            story = UIStoryboard::storyboardWithName(QLatin1String(name));
        return story ? story->instantiateInitialViewController() : nullptr;
    };
    UIViewController* dial = initial(app ? app->dialStory() : nullptr, "Dial");
    UIViewController* contacts = initial(app ? app->contactStory() : nullptr, "Contact");
    UIViewController* conversations = initial(app ? app->conversationStory() : nullptr, "Conversation");
    UIViewController* settings = initial(app ? app->settingTVMStory() : nullptr, "SettingTVM");
    if (!settings) // the settings storyboard has no initial scene yet: its account page stands in
        if (UIStoryboardPtr s = app ? app->settingTVMStory() : UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM")))
            settings = new UINavigationController(s->instantiateViewControllerWithIdentifier(QStringLiteral("SetTvmAcct")));
    QList<UIViewController*> tabs;
    // This order fixes the tab indexes and must agree with kDialTab (0) and kConversationTab (1);
    // contacts and settings follow as 2 and 3. A controller that is null is left out of the list.
    const QList<QPair<UIViewController*, UITabBarItem*>> pairs = {
        {dial, m_dialTab}, {conversations, m_conversationTab}, {contacts, m_contactTab}, {settings, m_settingTab}};
    for (auto [vc, item] : pairs) {
        if (!OL_SOFT_ASSERT(vc))
            continue;
        // Each tab keeps its own navigation stack (the profile bar pushes onto the selected one).
        if (!qobject_cast<UINavigationController*>(vc))
            vc = new UINavigationController(vc);
        // Title and images are copied after the wrapping, so they land on the navigation
        // controller, which is what the tab list holds.
        vc->tabBarItem()->setTitle(item->title());
        vc->tabBarItem()->setImage(item->image());
        vc->tabBarItem()->setSelectedImage(item->selectedImage());
        tabs.append(vc);
    }
    setViewControllers(tabs);
    // Comes after setViewControllers because the index refers to that list.
    setSelectedIndex(kConversationTab);
    // The selected tab lies on "tab_sel"; its title takes the accent of its selected icon.
    tabBar()->setSelectionIndicatorImage(UIImage::imageNamed(QStringLiteral("tab_sel")));
    tabBar()->setTintColor(OLPalette::accent());

    // The handlers share one signature, so one helper attaches them all; three of the events end
    // in onBadgeEvent.
    const auto attach = [this](const char* name, void (MainViewController::*handler)(const OLNotification&)) {
        OLEventHandler(QLatin1String(name)).attachEvent(this, handler);
    };
    attach(OLEventCallStatusChange, &MainViewController::onCallStatusChange);
    attach(OLEventKickOut, &MainViewController::onKickout);
    attach(OLEventLoginStatusChanged, &MainViewController::onLoginStatusChanged);
    attach(OLEventPasswordChanged, &MainViewController::onPasswordChanged);
    attach(OLEventConversationListUpdate, &MainViewController::onBadgeEvent);
    attach(OLEventGreetingListUpdate, &MainViewController::onBadgeEvent);
    attach(OLEventShareCommonNew, &MainViewController::onShareCommonNew);
    attach(OLEventRealTimeCommentUpdate, &MainViewController::onBadgeEvent);
    attach(kEventFlowerReceived, &MainViewController::onFlowerReceived);
    attach(kEventFollowChanged, &MainViewController::onFollowChanged);
    attach(OLEventMessageReceived, &MainViewController::onMessageReceived);

    // The bars come after setViewControllers, since their layout writes an inset into each tab's
    // navigation controller.
    addFloatingBar();
    updateNetInfoBar();
}

// Makes new items on each call, so it belongs once at the start of viewDidLoad.
void MainViewController::buildTabs()
{
    m_dialTab = tabItem(this, QStringLiteral("拨号"), QStringLiteral("MainTabDial"));
    m_contactTab = tabItem(this, QStringLiteral("联系人"), QStringLiteral("MainTabContact"));
    m_conversationTab = tabItem(this, QStringLiteral("对话"), QStringLiteral("MainTabConversation"));
    m_settingTab = tabItem(this, QStringLiteral("我"), QStringLiteral("MainTabSetting"));
}

// --- Floating bars

bool MainViewController::isDefaultPortrait(const OLAccount& account)
{
    if (account.portrait().isEmpty())
        return true;
    // A portrait that is set still counts as default if it equals the one the server configuration
    // gives for the account's gender. Without a configuration manager it counts as the user's own.
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    return config && account.portrait() == config->serverConfig().getPortrait(QString(), account.gender(), 3);
}

// The bar is left out only for an account with both a name and a portrait of its own: a named
// account with the default portrait gets it, and so does a missing account. The early return
// leaves a bar that is already shown where it is.
void MainViewController::addFloatingBar()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    if (account && !account->name().isEmpty() && !isDefaultPortrait(*account))
        return;
    // Repeated calls thus leave a single bar.
    removeFloatingbar();
    auto* bar = new FloatingBar(CGRect(0, MainStyle::kProfileBarTop, view()->frame().width(), MainStyle::kProfileBarHeight),
                                QStringLiteral("亲，点击这里设置个性昵称和头像吧！"), QStringLiteral("setting_btn_info"));
    // The block holds a guarded pointer, which turns null when the screen is destroyed, so a late
    // press does nothing.
    QPointer<MainViewController> self(this);
    bar->setPressedBlock([self] {
        if (self)
            self->handleFloatingBarPressed();
    });
    m_floatingBar = bar;
    view()->addSubview(bar);
    view()->bringSubviewToFront(bar);
    layoutFloatingBars();
}

void MainViewController::removeFloatingbar()
{
    if (m_floatingBar) {
        m_floatingBar->removeFromSuperview();
        // The removal can come from the bar's own pressed block by way of
        // handleFloatingBarPressed, so the deletion waits for the event loop instead of destroying
        // the bar while its code runs.
        m_floatingBar->deleteLater();
    }
    // Until the delayed deletion happens the QPointer would still point to the bar, and the layout
    // below would keep room for it.
    m_floatingBar = nullptr;
    layoutFloatingBars();
}

void MainViewController::layoutFloatingBars()
{
    if (!isViewLoaded())
        return;
    // The connection bar first under the navigation bar, the profile bar below it; the tabs' screens start
    // under both, so that no bar lies over their first rows.
    CGFloat inset = 0;
    // With both bars shown the connection bar adds 35, the profile bar moves to 64.01 + 35 =
    // 99.01, and the tabs get an inset of 35 + 37 = 72. The profile bar alone stays at 64.01 and
    // the inset is 37.
    FloatingBar* net = netInfoBar();
    if (net && !net->isHidden())
        inset += MainStyle::kNetBarHeight;
    if (m_floatingBar) {
        const CGRect f = m_floatingBar->frame();
        m_floatingBar->setFrame(CGRect(f.x(), MainStyle::kProfileBarTop + inset, f.width(), f.height()));
        inset += MainStyle::kProfileBarHeight;
    }
    // Runs with an inset of 0 as well, which gives the tabs their room back once the last bar is
    // gone.
    for (UIViewController* tab : viewControllers())
        if (auto* nav = qobject_cast<UINavigationController*>(tab))
            nav->setContentTopInset(inset);
}

void MainViewController::handleFloatingBarPressed()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->settingStory() : UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    auto* nav = qobject_cast<UINavigationController*>(selectedViewController());
    if (story && nav)
        nav->pushViewController(story->instantiateViewControllerWithIdentifier(QStringLiteral("AccoutInfo")), true);
    // The bar goes even if no page could be pushed; it comes back only through another
    // addFloatingBar call.
    removeFloatingbar();
}

// The connection bar has no member and is found by its tag. Asking isViewLoaded first keeps a mere
// query from loading the view.
FloatingBar* MainViewController::netInfoBar()
{
    return isViewLoaded() ? qobject_cast<FloatingBar*>(view()->viewWithTag(kNetInfoBarTag)) : nullptr;
}

void MainViewController::updateNetInfoBar()
{
    FloatingBar* bar = netInfoBar();
    if (!bar) {
        bar = new FloatingBar(CGRect(0, MainStyle::kBarTop, view()->frame().width(), MainStyle::kNetBarHeight),
                              QStringLiteral("当前网络不可用，请检查您的网络设置"), QString());
        bar->setTag(kNetInfoBarTag);
        // This bar only informs, so a press runs an empty block.
        bar->setPressedBlock([] {});
        view()->addSubview(bar);
        view()->bringSubviewToFront(bar);
    }
    // The bar is kept and only shown or hidden. Offline alone shows it; a logged-out user does not
    // see it.
    bar->setHidden(loginStatus() != OLLoginStatus::Offline);
    layoutFloatingBars();
}

// --- Calls, conversations, feed

bool MainViewController::requireLogin()
{
    if (loginStatus() == OLLoginStatus::LoggedIn)
        return true;
    // Every status but LoggedIn ends here, LoggedOut and LoggingOut included, and gets the same
    // network text. Without a delegate the refusal is silent.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, kOffline);
    return false;
}

void MainViewController::makeCall(const QString& number, bool withVideo)
{
    // Loading the view runs viewDidLoad, which creates m_calls. A call requested before the screen
    // was ever shown would otherwise go through a null pointer.
    if (!isViewLoaded())
        view();
    m_calls->makeCall(number, withVideo);
}

void MainViewController::doMakeCall(const QString& number, bool withVideo)
{
    // Can be called directly, without makeCall, so it makes sure of m_calls itself.
    if (!isViewLoaded())
        view();
    m_calls->doMakeCall(number, withVideo);
}

void MainViewController::startRandomCall()
{
    if (!requireLogin())
        return;
    OLAppManager* appManager = OLFactory::GetInstance()->appManager();
    // On 3G the start waits for the user: button 1 leads to doStartRandomCall through
    // alertViewClickedButtonAtIndex, and cancel ends the attempt. Without an application manager
    // the call starts at once.
    if (appManager && appManager->netWorkType() == kNetwork3G) {
        auto* alert = new UIAlertView(QStringLiteral("提示"), QStringLiteral("在3G网络下,语音通话质量可能较差,并产生较大的流量消耗"),
                                      this, QStringLiteral("取消"), {QStringLiteral("确定")});
        alert->setTag(kTagRandomCall3G);
        alert->show();
        return;
    }
    doStartRandomCall();
}

void MainViewController::doStartRandomCall()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->randomCallStory() : UIStoryboard::storyboardWithName(QStringLiteral("RandomCall"));
    UIViewController* vc = story ? story->instantiateInitialViewController() : nullptr;
    if (!OL_SOFT_ASSERT(vc))
        return;
    // While this pointer is set, onCallStatusChange leaves call events alone. As a QPointer it
    // clears itself when the random-call screen is destroyed, and the presenter gets the events
    // again.
    m_randomCallVC = vc;
    presentViewController(vc, false);
}

void MainViewController::makeConversation(const QString& userId)
{
    if (!requireLogin())
        return;
    // The switch comes first so that selectedViewController below is the conversation tab's stack,
    // on whose top screen the chat is opened.
    setSelectedIndex(kConversationTab);
    auto* nav = qobject_cast<UINavigationController*>(selectedViewController());
    if (nav && nav->topViewController())
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->makeChatUserId(nav->topViewController(), userId);
}

void MainViewController::showDynamic()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->dynamicStory() : UIStoryboard::storyboardWithName(QStringLiteral("Dynamic"));
    UIViewController* vc = story ? story->instantiateInitialViewController() : nullptr;
    if (!OL_SOFT_ASSERT(vc))
        return;
    m_dynamicVC = vc;
    presentViewController(vc, false);
}

void MainViewController::updateShareRead(bool read)
{
    // The flag is stored inverted: updateShareRead(false), as called for a new share, makes
    // hasNewShare() true.
    m_hasNewShare = !read;
    refreshTabBadge();
}

// --- Events

void MainViewController::onCallStatusChange(const OLNotification& n)
{
    // The random-call screen handles its own calls.
    if (m_randomCallVC)
        return;
    m_calls->onCallStatusChange(n);
}

void MainViewController::showLogoutAlert(const QString& message, const QString& button, NSInteger tag)
{
    // Tag 0 means information only: no delegate is set, and the button just closes the alert. With
    // another tag this screen is the delegate, and the press arrives in
    // alertViewClickedButtonAtIndex as index 0.
    auto* alert = new UIAlertView(QStringLiteral("退出登录"), message, tag ? this : nullptr, QString(), {button});
    alert->setTag(tag);
    alert->show();
}

void MainViewController::onKickout(const OLNotification&)
{
    // With tag 0 no logout is started from this alert.
    showLogoutAlert(QStringLiteral("您的帐号已在另一台手机登录，您被迫退出！"), QStringLiteral("确定"), 0);
}

void MainViewController::onPasswordChanged(const OLNotification&)
{
    // The tag makes the button start the logout.
    showLogoutAlert(QStringLiteral("用户密码已修改，请重新登录！"), QStringLiteral("退出"), kTagForcedLogout);
}

void MainViewController::handleLoginError(const OLError* error)
{
    // Other error codes, and a failure without an error object, pass without an alert.
    if (error && error->code() == kErrorPasswordRefused)
        showLogoutAlert(QStringLiteral("用户登录失败，可能密码已修改，请重新登录！"), QStringLiteral("退出"), kTagForcedLogout);
}

void MainViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // A failed change returns before its status is read, so it neither moves the bars nor changes
    // the root.
    if (!e.succeeded) {
        handleLoginError(e.error.isNull() ? nullptr : &e.error);
        return;
    }
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (e.status == OLLoginStatus::LoggedOut && app) {
        // Takes down the notice put up at LoggingOut while this screen still exists.
        app->hideWaiting(this);
        app->showLoginStory(); // this screen goes with the old root: nothing after this line
        return;
    }
    if (e.status == OLLoginStatus::LoggingOut && app)
        app->showWaiting(this, QStringLiteral("注销中..."));
    // Reached by the statuses that keep this screen, so the connection bar follows a change to or
    // from Offline.
    updateNetInfoBar();
}

void MainViewController::onBadgeEvent(const OLNotification&) { refreshTabBadge(); }

void MainViewController::onMessageReceived(const OLNotification& n)
{
    const OLAsyncResult* r = n.object();
    // A missing or failed result gives a null message, which ends the handler without a sound.
    const OLMessagePtr message = r && r->successed() ? r->result().value<OLMessagePtr>() : nullptr;
    if (!message)
        return;
    // Silent only for the conversation the user is looking at: a person chat of these tabs on screen, with the
    // message's sender or addressee, while the application is active.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive) {
        // findChildren searches the object tree recursively, so chats in every tab are considered,
        // not just the selected one.
        for (const ChatViewController* chat : findChildren<ChatViewController*>()) {
            const OLBuddyPtr person = chat->person();
            const QString peer = person ? person->friendId() : chat->userId();
            // With the chat of "80001" on screen, a message from or to "80001" is silent, while
            // one between other users plays the signal. A chat with an empty id matches nothing
            // and so silences nothing.
            if (chat->isAppear() && !peer.isEmpty() && (peer == message->fromId() || peer == message->toId()))
                return;
        }
    }
    // Also reached whenever the application is not active, whatever chat is open.
    MsgVoiceManager::playSignals();
}

void MainViewController::onShareCommonNew(const OLNotification&) { updateShareRead(false); }

void MainViewController::onFlowerReceived(const OLNotification& n)
{
    // The flag is only raised here; lowering it is up to callers of setHasNewFlower.
    if (n.object() && n.object()->successed())
        m_hasNewFlower = true;
}

void MainViewController::onFollowChanged(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RecommendedFriend"));
    auto* nav = qobject_cast<UINavigationController*>(story ? story->instantiateInitialViewController() : nullptr);
    if (!nav)
        return;
    // The list travels as a dynamic property, so the receiving screen must read it under this
    // exact name. It is set before the stack is presented.
    if (UIViewController* top = nav->visibleViewController())
        top->setProperty("buddyList", n.object()->result());
    presentViewController(nav, true);
}

void MainViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // Tag and index must both match. Index 0 of the 3G alert is its cancel button, while index 0
    // of the logout alert is its only button.
    if (alert->tag() == kTagRandomCall3G && index == 1) {
        doStartRandomCall();
    } else if (alert->tag() == kTagForcedLogout && index == 0) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->thirdPartyLogout();
        // No callback is passed; the return to the login storyboard happens in
        // onLoginStatusChanged when LoggedOut is reported.
        if (OLLoginManager* login = loginManager())
            login->asyncLogout(nullptr);
    }
}
