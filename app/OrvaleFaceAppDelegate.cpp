/*
 * Runs the application shell: it takes the launch, notification and opened-URL callbacks, keeps
 * the window's root in step with the login status and opens screens for callers that hold only a
 * controller and an id or a share. Many openers end in pushScene, which builds a storyboard scene,
 * sets its properties by name and pushes it; others find the home screen through
 * mainViewController and ask it for a page. Storyboards are cached by name until a change of root
 * drops them. Steps that need a user pass through tryLogin. The waiting overlay, login pop-up and
 * alias pop-up are each replaced by the next of their kind.
 */
#include "OrvaleFaceAppDelegate.h"
#include "Common/UIViewController+ShareText.h"
#include "VideoRecord/SBCaptureToolKit.h"

#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/BaseViewController.h"
#include "Common/OLApplicationNotifications.h"
#include "Common/ui/OLProgressHUD.h"
#include "Common/OLShareServices.h"
#include "Common/OLStyle.h"
#include "Contact/ModComfirmController.h"
#include "Contact/RelationRequest.h"
#include "Login/OutsideLoginWrappers.h"
#include "Login/WXApiWrap.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLRemindManager.h"
#include "Talk/ContactHistoryViewController.h"
#include "Utils/OLAnalytics.h"
#include "multimedia/OLMultimedia.h"

#include <QJsonDocument>
#include <QTimer>
#include <QJsonObject>

namespace {

const QString kEventMessageInfoPushed = QStringLiteral("ol.event.messageinfopushed");
// Local notifications are told apart by comparing their alertAction with these texts, so a change
// here must be matched wherever such notifications are made.
const QString kAlertRemind = QStringLiteral("定时提醒");
const QString kAlertMessage = QStringLiteral("消息通知");
const QString kAlertComment = QStringLiteral("亲友圈评论");

// One source for the whole program, handed out by reference so that setLoginStatusSource can
// assign through it. It starts as an empty function, which currentLoginStatus takes as "ask the
// login manager".
OrvaleFaceAppDelegate::LoginStatusSource& statusSource()
{
    static OrvaleFaceAppDelegate::LoginStatusSource source;
    return source;
}

// The storyboards showLoginStory drops, in its order.
const QStringList kDroppedAtLogin = {"FYMain", "Dial", "Discover", "Contact", "History", "Conversation", "Dynamic", "Setting",
                                     "DatingSetting", "Talk", "Share", "MayKnownRelatives", "MessageBox", "Video", "WebView"};

void applyProperties(QObject* vc, const QVariantMap& props)
{
    // Qt accepts a name the class does not declare and stores it as a dynamic property, without an
    // error. A misspelt key therefore passes unnoticed here, and the screen simply does not see
    // the value.
    for (auto it = props.begin(); it != props.end(); ++it)
        vc->setProperty(it.key().toUtf8().constData(), it.value());
}

// UIKit's respondsToSelector: and the call: a root offers an operation when it declares it invokable.
bool callIfOffered(QObject* target, const char* method)
{
    // indexOfMethod wants a full signature, invokeMethod the bare name: "showDynamic" is looked up
    // as "showDynamic()" and then called as "showDynamic". Looking first keeps a root without the
    // method a normal case, answered with false.
    if (!target || target->metaObject()->indexOfMethod(QByteArray(method) + "()") < 0)
        return false;
    return QMetaObject::invokeMethod(target, method);
}

} // namespace

OrvaleFaceAppDelegate::OrvaleFaceAppDelegate()
{
    // The one place the window's root goes to the home storyboard: the login status reaching 2, from any
    // screen or from the automatic login at start.
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged)).attachEvent(this, &OrvaleFaceAppDelegate::onLoginStatusChanged);
}

void OrvaleFaceAppDelegate::onLoginStatusChanged(const OLNotification& notification)
{
    // A notification that carries no status change is ignored, and so is a change to any status
    // but logged in: losing the login does not touch the root here.
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // The composer's pictures of posts a day old or more, given up or long uploaded, go once the user's folder is known.
    ShareText::sweepComposeFolder();
    // So do the clip recorder's segments and merged clips.
    SBCaptureToolKit::sweepVideoFolder();
    // After every observer of this post has run: the screens take their overlay down and finish their own step
    // (the registration's display name) before the root that holds them goes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The status is read again because this runs on a later turn of the event loop. A
            // logout in between must not bring up the home screen.
            if (currentLoginStatus() == OLLoginStatus::LoggedIn)
                showMainStory();
        },
        Qt::QueuedConnection);
}

OrvaleFaceAppDelegate::~OrvaleFaceAppDelegate()
{
    // Only the delegate still registered clears the registration; an older one destroyed late must
    // not remove its successor.
    if (UIApplication::sharedApplication()->delegate() == this)
        UIApplication::sharedApplication()->setDelegate(nullptr);
}

OrvaleFaceAppDelegate* OrvaleFaceAppDelegate::shared()
{
    // Gives null when no delegate is set or when the application has one of another class, so
    // callers have to test the result.
    return dynamic_cast<OrvaleFaceAppDelegate*>(UIApplication::sharedApplication()->delegate());
}

// An empty function takes the replacement away again and gives the question back to the login
// manager.
void OrvaleFaceAppDelegate::setLoginStatusSource(LoginStatusSource source) { statusSource() = std::move(source); }

OLLoginStatus OrvaleFaceAppDelegate::currentLoginStatus()
{
    // The replacement source comes first, then the login manager. With neither, the user counts as
    // logged out, so tryLogin asks for a login.
    if (statusSource())
        return statusSource()();
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    return login ? login->currentLoginStatus() : OLLoginStatus::LoggedOut;
}

QString OrvaleFaceAppDelegate::weChatAppId()
{
    // An unset variable and an empty one are treated alike: both give the built-in id.
    const QByteArray fromEnv = qgetenv("OL_WECHAT_APP_ID");
    return fromEnv.isEmpty() ? QStringLiteral("wx0000000000000000") : QString::fromUtf8(fromEnv);
}

UIStoryboardPtr OrvaleFaceAppDelegate::story(const QString& name)
{
    // The index operator inserts a null entry for a name not seen before, and the reference lets
    // the load fill that entry in place. Nothing may change m_stories between the two steps. An
    // entry that is still null is tried again at the next call.
    UIStoryboardPtr& sb = m_stories[name];
    if (!sb)
        sb = UIStoryboard::storyboardWithName(name);
    return sb;
}

// ---------------------------------------------------------------------------------------------------------
// Application delegate

bool OrvaleFaceAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication*, const QVariantMap& options)
{
    OLAnalyticsStart();
    // The look is set before the session starts, so a root brought in by the login status already
    // finds the colours in place.
    initAppUI();
    OLSession::start();
    // Reminders fall due as the application's local notifications.
    OLInstallApplicationNotificationScheduler();
    // The share sheets offer the own groups through the shell's services.
    if (OLGroupManager* groups = OLFactory::GetInstance()->groupManager())
        OLShareServices::hooks().myGroupsList = [groups] {
            QList<OLGroupFacts> facts;
            for (const OLGroupPtr& g : groups->getMyGroupsList())
                facts.append(OLGroupFacts{int(g->state()), int(g->myState())});
            return facts;
        };
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->didFinishLaunchingWithOptions(options);
    WXApi::registerApp(weChatAppId(), QStringLiteral("托维玛"));
    WXApiWrap::getInstance(); // answers the WeChat client from now on (and forgets its tokens at every logout)
    // A launch caused by a local notification brings it in the options. A missing key converts to
    // a null pointer, which is the ordinary start.
    const auto n = options.value(UIApplicationLaunchOptionsLocalNotificationKey).value<UILocalNotificationPtr>();
    if (!n) {
        OLLog(OLLogLevelInfo, QStringLiteral("notifiction 无参数: "));
    } else {
        OLLog(OLLogLevelInfo, QStringLiteral("notifiction 有参数: 参数%1 %2")
                                  .arg(n->alertAction, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(n->userInfo)).toJson(QJsonDocument::Compact))));
        // A due reminder: its id is kept for the home screen, which opens that reminder.
        if (n->alertAction == kAlertRemind) {
            // The id is only stored at this point, unlike in
            // applicationDidReceiveLocalNotification, which opens the reminder itself because the
            // application is already running.
            if (OLRemindManagerDelegate* reminders = OLFactory::GetInstance()->remindManager())
                reminders->setAppRemindId(n->userInfo.value(QStringLiteral("id")).toString());
        }
        if (n->alertAction == kAlertMessage)
            showMessageBox(mainViewController());
    }
    // The same handler logic as for a tapped message notification is reached from here on for
    // pushed messages as well, through messageInfoClicked.
    OLEventHandler(kEventMessageInfoPushed).attachEvent(this, &OrvaleFaceAppDelegate::onMessageInfoPushed);
    return true;
}

void OrvaleFaceAppDelegate::initAppUI()
{
    // The appearance object holds defaults shared by the navigation bars, so the colours are given
    // once here and not screen by screen.
    UINavigationBarAppearance* look = UINavigationBar::appearance();
    look->barTintColor = OLPalette::barBackground();
    look->tintColor = OLPalette::barTint();
    look->titleTextAttributes.insert(NSForegroundColorAttributeName, QColor(OLPalette::barTitle()));
    // Alerts, sheets, system buttons and segmented controls take the application's accent, not the system blue.
    UIApplication::setTintColor(OLPalette::accent());
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyleDefault);
}

void OrvaleFaceAppDelegate::applicationDidReceiveLocalNotification(UIApplication* app, const UILocalNotificationPtr& n)
{
    // Only the notification that arrived is cancelled: reminders still scheduled keep their turn.
    if (!n)
        return;
    // The arrived notification is cancelled whatever its kind, before the texts are compared, so
    // one of an unknown kind is cleared too.
    app->cancelLocalNotification(n);
    OLLog(OLLogLevelInfo, QStringLiteral("notifiction 有进入LocalNotification参数: 参数%1").arg(n->alertAction));
    if (n->alertAction == kAlertRemind) {
        // The reminder's page opens while the application is active or inactive. In the background
        // only a log line is written.
        const UIApplicationState state = app->applicationState();
        if (state == UIApplicationStateActive || state == UIApplicationStateInactive)
            showRemind(mainViewController(), n->userInfo.value("id").toString());
        else if (state == UIApplicationStateBackground)
            OLLog(OLLogLevelInfo, QStringLiteral("UIApplicationStateBackground参数: 参数%1").arg(n->alertAction));
    } else if (n->alertAction == kAlertMessage) {
        // The same route as a pushed message; here the friend or group id comes under the key "id"
        // and not "friendId".
        messageInfoClicked(n->userInfo.value("type").toInt(), n->userInfo.value("id").toString());
    } else if (n->alertAction == kAlertComment) {
        // The type sent with a comment notification is used directly as the number of the page to
        // show.
        if (FYMainViewController* home = mainViewController())
            home->showSharePage(n->userInfo.value("type").toInt());
    }
}

void OrvaleFaceAppDelegate::onMessageInfoPushed(const OLNotification& notification)
{
    // The event can arrive without a result object or with a failed one; neither says which
    // conversation to open.
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed())
        return;
    // The pushed entry: its type and friend id.
    const QVariantMap info = r->result().toMap();
    // For type 625 the value under "friendId" is used as a group id.
    messageInfoClicked(info.value("type").toInt(), info.value("friendId").toString());
}

// Types 625 and 655 lead straight into a conversation, with a group and with a person
// respectively. Any other type leads to the message box.
void OrvaleFaceAppDelegate::messageInfoClicked(int type, const QString& friendId)
{
    FYMainViewController* home = mainViewController();
    if (type == 625 || type == 655) {
        // The stack is emptied down to the home screen first, without animation, so the
        // conversation lies directly on it. With home, a profile and an older chat open, the
        // result is home and the new chat, and going back leads home.
        if (home && home->navigationController())
            home->navigationController()->popToRootViewControllerAnimated(false);
        if (type == 625)
            makeChatGroupId(home, friendId);
        else
            makeChatUserId(home, friendId);
        return;
    }
    // A message box that is already on top is left alone, so a series of messages does not keep
    // reopening it.
    UIViewController* top = (home && home->navigationController()) ? home->navigationController()->topViewController() : nullptr;
    if (OLIsScreen(top, "MessageBoxViewController", "MessageBoxList"))
        return;
    showMessageBox(home);
}

void OrvaleFaceAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const QByteArray& token)
{
    // The push callbacks are passed on unchanged to the application manager; when there is no
    // manager they are dropped.
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void OrvaleFaceAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication*, const QString& error)
{
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->didFailToRegisterForRemoteNotificationsWithError(error);
}

void OrvaleFaceAppDelegate::applicationDidReceiveRemoteNotification(UIApplication*, const QVariantMap& payload)
{
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->didReceiveRemoteNotification(payload);
}

void OrvaleFaceAppDelegate::applicationDidEnterBackground(UIApplication*)
{
    // The manager hears of the change before the observers of the notification do.
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->applicationDidEnterBackground();
    NSNotificationCenter::defaultCenter()->postNotificationName(OFNotifyEnterBackground);
}

void OrvaleFaceAppDelegate::applicationWillEnterForeground(UIApplication*)
{
    // Coming back is announced by the notification alone; the application manager has no part in
    // it here.
    NSNotificationCenter::defaultCenter()->postNotificationName(OFNotifyEnterForeground);
}

void OrvaleFaceAppDelegate::applicationWillTerminate(UIApplication*)
{
    if (OLAppManager* app = OLFactory::GetInstance()->appManager())
        app->applicationWillTerminate();
}

bool OrvaleFaceAppDelegate::applicationOpenURL(UIApplication* app, const QUrl& url, const QString&, const QVariant&)
{
    // Both ways of opening a URL meet in one handler; the calling application and the annotation
    // play no part in the choice.
    return applicationHandleOpenURL(app, url);
}

bool OrvaleFaceAppDelegate::applicationHandleOpenURL(UIApplication*, const QUrl& url)
{
    // The login services are asked in turn. Tencent first says whether the URL is its own, and its
    // answer is then final. WeChat gets the next try, with the wrapper receiving its replies. What
    // remains goes to Weibo, whose result is the answer to the system.
    if (TencentOAuth::CanHandleOpenURL(url))
        return TencentOAuth::HandleOpenURL(url);
    if (WXApi::handleOpenURL(url, WXApiWrap::getInstance()))
        return true;
    return weiboSDKCall::getInstance()->handleOpenUrl(url);
}

// ---------------------------------------------------------------------------------------------------------
// Storyboards and roots

FYMainViewController* OrvaleFaceAppDelegate::mainViewController() const
{
    // The home screen is recognised as the first controller of the root's navigation stack, so it
    // is found whatever has been pushed above it. The result is null without a window, while the
    // login screens are the root and with a root of another kind; callers must allow for that.
    UIViewController* root = m_window ? m_window->rootViewController() : nullptr;
    auto* nav = qobject_cast<UINavigationController*>(root);
    if (!nav || nav->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<FYMainViewController*>(nav->viewControllers().first());
}

void OrvaleFaceAppDelegate::showMainStory()
{
    // With the home screen already in place nothing happens. A second change to logged in, after a
    // reconnection for instance, thus leaves the user's open screens as they are.
    if (mainViewController() || !m_window)
        return;
    hideWaiting(nullptr); // an overlay belongs to the screen being replaced
    m_stories.remove("Login");
    // Whatever the old root presents is dismissed without animation before the root is replaced,
    // so no modal screen is left hanging on a controller that goes away.
    if (UIViewController* root = m_window->rootViewController())
        root->dismissViewControllerAnimated(false);
    UIViewController* home = mainStory()->instantiateInitialViewController();
    // The root is set before the side bar is attached to it.
    m_window->setRootViewController(home);
    addLeftSideBar(home, settingTVMStory()->instantiateViewControllerWithIdentifier("SetTvmAcct"));
    // The home screen offers voice messages, calls and sounds at once: their media module loads as soon as the
    // home screen is up, not at the first press of "按住 说话" (which would then wait for it and lose the start of
    // the message). The login screens never map it.
    QTimer::singleShot(0, m_window, [] { ol::multimedia(); });
}

void OrvaleFaceAppDelegate::showLoginStory()
{
    // The cached storyboards go even when there is no window, so the next login starts from
    // freshly loaded ones. "Login" is not in the list because it is needed a few lines below.
    for (const QString& name : kDroppedAtLogin)
        m_stories.remove(name);
    if (!m_window)
        return;
    if (UIViewController* root = m_window->rootViewController())
        root->dismissViewControllerAnimated(false);
    // There is no test for a login root already in place: a second call builds the login screens
    // again from the start.
    m_window->setRootViewController(loginStory()->instantiateInitialViewController());
}

// ---------------------------------------------------------------------------------------------------------
// Opening screens

UIViewController* OrvaleFaceAppDelegate::pushScene(UIViewController* caller, const UIStoryboardPtr& sb, const QString& scene,
                                                   const QVariantMap& props, bool animated)
{
    // A null caller, a caller outside a navigation controller or a missing storyboard opens
    // nothing and returns null. The short openers below rely on this and do not test their caller.
    UINavigationController* nav = caller ? caller->navigationController() : nullptr;
    if (!nav || !sb)
        return nullptr;
    // An empty scene name stands for the storyboard's initial controller, as the chat screens use
    // it.
    UIViewController* vc = scene.isEmpty() ? sb->instantiateInitialViewController() : sb->instantiateViewControllerWithIdentifier(scene);
    // The properties are set before the push, so they are there when the screen first appears.
    applyProperties(vc, props);
    nav->pushViewController(vc, animated);
    return vc;
}

void OrvaleFaceAppDelegate::showOver(UIViewController* caller, UIViewController* vc)
{
    // The navigation controller's view is preferred because it contains the bar, which the pop-up
    // then covers as well. CALLER must not be null. Only the view is added, so ownership of the
    // controller is the business of the method calling this.
    UIView* host = caller->navigationController() ? caller->navigationController()->view() : caller->view();
    vc->view()->setFrame(host->bounds());
    host->addSubview(vc->view());
}

void OrvaleFaceAppDelegate::showWebView(UIViewController* caller, const QString& url, const QString& title)
{
    if (!caller)
        return;
    const QVariantMap props{{"webUrl", url}, {"navigationTtile", title}};
    // A caller inside a navigation controller gets the page pushed. Any other caller gets the
    // storyboard's own navigation controller presented over it, which supplies the bar.
    if (caller->navigationController()) {
        pushScene(caller, webViewStory(), "WebView", props);
        return;
    }
    auto* nav = qobject_cast<UINavigationController*>(webViewStory()->instantiateInitialViewController());
    if (!nav || nav->viewControllers().isEmpty())
        return;
    // The properties belong to the page inside, not to the navigation controller wrapped around
    // it.
    applyProperties(nav->viewControllers().first(), props);
    caller->presentViewController(nav, true);
}

void OrvaleFaceAppDelegate::makeCall(const QString& callee, bool withVideo)
{
    if (FYMainViewController* home = mainViewController()) {
        home->makeCall(callee, withVideo);
        return;
    }
    // The tab screen as the root places calls itself (its dial pad's calls come here).
    UIViewController* root = m_window ? m_window->rootViewController() : nullptr;
    // The signature is written the way Qt normalises it, without spaces or argument names; written
    // otherwise, the lookup would fail and the call would not be placed.
    if (root && root->metaObject()->indexOfMethod("makeCall(QString,bool)") >= 0)
        QMetaObject::invokeMethod(root, "makeCall", Q_ARG(QString, callee), Q_ARG(bool, withVideo));
}

// Goes to the window's root itself and not to the home screen inside it. A root that does not
// declare the method leaves the request without effect.
void OrvaleFaceAppDelegate::startRandomCall() { callIfOffered(m_window ? m_window->rootViewController() : nullptr, "startRandomCall"); }

void OrvaleFaceAppDelegate::makeConversation(const QString& userId)
{
    UIViewController* root = m_window ? m_window->rootViewController() : nullptr;
    // Looked up by signature like makeCall, but with no attempt at the home screen first.
    if (root && root->metaObject()->indexOfMethod("makeConversation(QString)") >= 0)
        QMetaObject::invokeMethod(root, "makeConversation", Q_ARG(QString, userId));
}

void OrvaleFaceAppDelegate::makeChatUserId(UIViewController* caller, const QString& userId)
{
    // The chat may open only after a login, when the caller can be long gone, so the block keeps a
    // guarded pointer and tests it.
    QPointer<UIViewController> c(caller);
    tryLogin(caller, QStringLiteral("登录后就可以发起聊天进行对话啦"), QStringLiteral("login_icon_share_anoynm"), [this, c, userId] {
        // Chats with a person and with a group share this scene. The forGroup flag says how toID
        // is to be read.
        if (c)
            pushScene(c, groupStory(), QString(), {{"toID", userId}, {"forGroup", false}});
    });
}

void OrvaleFaceAppDelegate::makeChatGroupId(UIViewController* caller, const QString& groupId)
{
    // Only a member (state 1, or 3 until the removal is seen) of a cached group that is open chats in it.
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    // A group the manager does not find is treated like one the user does not belong to: the toast
    // appears and no chat opens.
    const OLGroupPtr group = groups ? groups->findGroupbyId(groupId) : nullptr;
    // The owner's group under review or refused has no chat yet: its creation form corrects it.
    if (group && group->myRole() == OLGroup::RoleOwner && (group->state() == OLGroup::StateReview || group->state() == OLGroup::StateRefused)) {
        // This test stands before the membership test, so an owner reaches the form whatever the
        // membership state says.
        pushScene(caller, groupViewStory(), "GroupCreate", {{"editGroupId", groupId}});
        return;
    }
    if (!group || (group->myState() != 1 && group->myState() != 3)) {
        // The toast needs a view to appear on; without a caller the refusal is silent.
        if (caller)
            makeToast(caller->view(), QStringLiteral("您不属于该群成员"), 1.5, QStringLiteral("bottom"));
        return;
    }
    // Pushed without animation, unlike the chat with a person.
    pushScene(caller, groupStory(), QString(), {{"toID", groupId}, {"forGroup", true}}, false);
}

void OrvaleFaceAppDelegate::showAccountInfo(UIViewController* caller) { pushScene(caller, settingTVMStory(), "UserInfo"); }

void OrvaleFaceAppDelegate::showBuddyInfo(UIViewController* caller, const QString& userId) { showBuddyInfo(caller, userId, false); }

void OrvaleFaceAppDelegate::showBuddyInfo(UIViewController* caller, const QString& userId, bool backToChat)
{
    // The own id opens the own profile; the service team has no page; anyone else's page is the account page on
    // the buddy record of the id (made, with its details asked for, when the person is not known yet).
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr own = accounts ? accounts->account() : nullptr;
    // The empty id is excluded first, so it cannot match an account whose own id is still empty.
    if (own && !userId.isEmpty() && userId == own->userId()) {
        pushScene(caller, settingTVMStory(), "UserInfo");
        return;
    }
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    // An empty id is not looked up, since the lookup creates a record for an id it does not know.
    const OLBuddyPtr person = buddies && !userId.isEmpty() ? buddies->findOrCreateBuddyExt(userId, true) : nullptr;
    if (person && person->isServiceTeam())
        return;
    UINavigationController* nav = caller ? caller->navigationController() : nullptr;
    const UIStoryboardPtr sb = settingTVMStory();
    // pushScene is not used here because the buddy has to be set between building the page and
    // pushing it, and pushScene does both in one go.
    if (person && nav && sb) {
        UIViewController* page = sb->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct"));
        setBuddy(page, person);
        applyProperties(page, {{"userId", userId}, {"backToChat", backToChat}});
        nav->pushViewController(page, true);
        return;
    }
    // Without the buddy manager the buddy cannot be known: the page opens with the id and the flag.
    pushScene(caller, settingTVMStory(), "BuddyAcct", {{"userId", userId}, {"backToChat", backToChat}});
}

void OrvaleFaceAppDelegate::showDynamic() { callIfOffered(m_window ? m_window->rootViewController() : nullptr, "showDynamic"); }

void OrvaleFaceAppDelegate::showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share)
{
    // Category 0 selects the user's ordinary share list in showUserShare.
    showShare(caller, userId, share, 0);
}

void OrvaleFaceAppDelegate::showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share, int category)
{
    // A user id wins over a share when both are given, and with neither the general list opens.
    // The category matters only in the first case.
    if (!userId.isEmpty())
        showUserShare(caller, userId, category);
    else if (share)
        showShareInfo(caller, share);
    else
        pushScene(caller, shareStory(), "shareList");
}

void OrvaleFaceAppDelegate::showUserShare(UIViewController* caller, const QString& userId, int category)
{
    // Only categories 0 and 7 have a page for one user; another value opens nothing.
    if (category == 0)
        pushScene(caller, shareStory(), "UserShareList", {{"shareUserID", userId}, {"category", 0}});
    else if (category == 7)
        pushScene(caller, shareStory(), "anonymshare", {{"shareUserID", userId}, {"title", QStringLiteral("我的匿名圈")}});
}

// Roles 0 and 7 are the two feeds, while roles 4 and 20 share the contest page, which is told the
// role. A null share or another role opens nothing.
void OrvaleFaceAppDelegate::showShareInfo(UIViewController* caller, const OLSharePtr& share)
{
    // The share's role decides the page: a family or anonymous share opens on its feed's own page for one share.
    if (share && share->role() == 0)
        pushScene(caller, shareStory(), "familyshare", {{"share", QVariant::fromValue(share)}});
    else if (share && share->role() == 7)
        pushScene(caller, shareStory(), "anonymshare", {{"share", QVariant::fromValue(share)}});
    else if (share && (share->role() == 4 || share->role() == 20))
        showShowViewControler(caller, share);
}

void OrvaleFaceAppDelegate::showGroupMine(UIViewController*)
{
    FYMainViewController* home = mainViewController();
    if (!home)
        return;
    // The screens above home are removed first; otherwise the page would change underneath them,
    // out of sight.
    if (home->navigationController())
        home->navigationController()->popToRootViewControllerAnimated(false);
    home->showSharePage(1011);
}

void OrvaleFaceAppDelegate::showGroupDetail(UIViewController* caller, const QString& groupId)
{
    pushScene(caller, groupViewStory(), "GroupDetail", {{"groupId", groupId}});
}

void OrvaleFaceAppDelegate::showGroupUserList(UIViewController* caller, const QString& groupId)
{
    pushScene(caller, groupViewStory(), "GroupUsers", {{"groupId", groupId}});
}

void OrvaleFaceAppDelegate::showGroupShareList(UIViewController* caller, const OLSharePtr& share)
{
    // Both overloads wrap their object in a variant, so one presenting method serves shares and
    // questions. The receiving screen has to tell the two apart by the type the variant holds.
    presentGroupShareList(caller, QVariant::fromValue(share));
}

void OrvaleFaceAppDelegate::showGroupShareList(UIViewController* caller, const OLQuestionPtr& question)
{
    presentGroupShareList(caller, QVariant::fromValue(question));
}

void OrvaleFaceAppDelegate::presentGroupShareList(UIViewController* caller, const QVariant& shareObject)
{
    if (!caller)
        return;
    // The scene must be a navigation controller, and the object is set on the screen at its top.
    // The list is presented and not pushed, so the caller needs no navigation controller of its
    // own.
    auto* nav = qobject_cast<UINavigationController*>(groupViewStory()->instantiateViewControllerWithIdentifier("ShareToGroup"));
    if (!nav)
        return;
    if (UIViewController* top = nav->topViewController())
        top->setProperty("shareObject", shareObject);
    caller->presentViewController(nav, true);
}

void OrvaleFaceAppDelegate::showShowViewControler(UIViewController* caller, const OLSharePtr& share)
{
    // One entry's page, in the entry's own contest.
    showShowViewControler(caller, QString(), share ? share->role() : 0, share);
}

void OrvaleFaceAppDelegate::showShowViewControler(UIViewController* caller, const QString& userId, int role, const OLSharePtr& share)
{
    pushScene(caller, shareStory(), "babyShow", {{"share", QVariant::fromValue(share)}, {"shareUserID", userId}, {"shareRole", role}});
}

void OrvaleFaceAppDelegate::showFamilySharePage(UIViewController* caller)
{
    // The caller's screen is popped first, then the home screen is asked for the family page. Each
    // step is skipped when its controller is missing.
    if (caller && caller->navigationController())
        caller->navigationController()->popViewControllerAnimated(true);
    if (FYMainViewController* home = mainViewController())
        home->showFamilySharePage();
}

void OrvaleFaceAppDelegate::showShareRealtimeComment(UIViewController* caller, int category)
{
    pushScene(caller, shareStory(), "RealtimeCommentView", {{"category", category}});
}

void OrvaleFaceAppDelegate::showShareAliasPop(UIViewController* caller, OLTextBlock finishedBlock, OLTextBlock failedBlock)
{
    if (!caller)
        return;
    // The earlier pop-up leaves the screen at once but is deleted later, because this call may
    // come from code of that pop-up which is still running.
    if (m_shareAliasPopVC) {
        m_shareAliasPopVC->view()->removeFromSuperview();
        m_shareAliasPopVC->deleteLater();
    }
    UIViewController* pop = shareStory()->instantiateViewControllerWithIdentifier("aliasPop");
    // Only the pop-up's view is placed on the screen, so the delegate becomes the parent of the
    // controller and keeps it alive.
    pop->setParent(this);
    pop->setProperty("blockFinished", QVariant::fromValue(finishedBlock));
    pop->setProperty("blockFailed", QVariant::fromValue(failedBlock));
    m_shareAliasPopVC = pop;
    showOver(caller, pop);
}

// These openers add only a storyboard and a scene name to pushScene. The scene name has to match
// the identifier in the storyboard exactly.
void OrvaleFaceAppDelegate::showDiscover(UIViewController* caller) { pushScene(caller, discoverStory(), "DiscoverList"); }
void OrvaleFaceAppDelegate::showContactList(UIViewController* caller) { pushScene(caller, contactStory(), "ContactList"); }
void OrvaleFaceAppDelegate::showContactSelectList(UIViewController* caller) { pushScene(caller, contactStory(), "ContactSelectList"); }
void OrvaleFaceAppDelegate::showAddRelatives(UIViewController* caller) { pushScene(caller, addRelativesStory(), "addRelatives"); }
void OrvaleFaceAppDelegate::showAddRelativesBindTV(UIViewController* caller) { pushScene(caller, addRelativesStory(), "addRelativesBindTV"); }
void OrvaleFaceAppDelegate::showMayKnownRelatives(UIViewController* caller) { pushScene(caller, mayknownRelativesStory(), "MayKnownRelatives"); }

// The message box is a page of the home screen, so the caller is not used and nothing happens
// while another root is shown.
void OrvaleFaceAppDelegate::showMessageBox(UIViewController*)
{
    if (FYMainViewController* home = mainViewController())
        home->showSharePage(100);
}

void OrvaleFaceAppDelegate::showMessageBoard(UIViewController* caller, const QString& userId)
{
    pushScene(caller, shareStory(), "MessageBoardList", {{"shareUserID", userId}});
}

void OrvaleFaceAppDelegate::showFamilyPage(UIViewController*)
{
    // The numbers 0, 7 and 4 passed by these three methods equal the share roles that
    // showShareInfo tells apart.
    if (FYMainViewController* home = mainViewController())
        home->showSharePage(0);
}
void OrvaleFaceAppDelegate::showAnonymPage(UIViewController*)
{
    if (FYMainViewController* home = mainViewController())
        home->showSharePage(7);
}
void OrvaleFaceAppDelegate::showBabyshowPage(UIViewController*)
{
    if (FYMainViewController* home = mainViewController())
        home->showSharePage(4);
}

void OrvaleFaceAppDelegate::showCallHistory(UIViewController* caller, const OLBuddyPtr& buddy)
{
    UINavigationController* nav = caller ? caller->navigationController() : nullptr;
    const UIStoryboardPtr board = historyStory();
    // The cast to the concrete class gives access to setBuddy; a scene of another class counts as
    // no screen.
    auto* history = board ? qobject_cast<ContactHistoryViewController*>(
                                board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactHistoryView")))
                          : nullptr;
    if (!nav || !history)
        return;
    history->setBuddy(buddy); // before it first appears, which reads the records
    nav->pushViewController(history, true);
}

void OrvaleFaceAppDelegate::showSelectRelation(UIViewController* caller, const OLBuddyPtr& buddy)
{
    // The pop-up shows over the caller once a relation was chosen; the relation screens return to the caller.
    UINavigationController* nav = caller ? caller->navigationController() : nullptr;
    // The list is built only when there is a navigation controller to push it on, so no unused
    // controller is left behind.
    UIViewController* list = nav ? settingTVMStory()->instantiateViewControllerWithIdentifier("MakeSureRel") : nullptr;
    if (!list)
        return;
    ModComfirmController::getInstance()->setShowParent(caller);
    setBuddy(list, buddy);
    // Stored as a guarded pointer, so a caller closed in the meantime reads as null instead of a
    // dangling address.
    list->setProperty(kRelationOpenerProperty, QVariant::fromValue(QPointer<QObject>(caller)));
    nav->pushViewController(list, true);
}

void OrvaleFaceAppDelegate::showComfirmRelation(UIViewController* caller, const OLBuddyPtr& buddy)
{
    ModComfirmController* pop = ModComfirmController::getInstance();
    // The pop-up controller is a single shared object, so parent and buddy are set anew before
    // each Show; otherwise it would still refer to those of the previous use.
    pop->setShowParent(caller);
    pop->setBuddyAndUpdate(buddy);
    pop->Show();
}

void OrvaleFaceAppDelegate::showComfirmRelationForMoreInfo(UIViewController* caller, const OLBuddyPtr& buddy, const QString& descrTitle,
                                                           const QString& sms, const QString& weixin, const QString& msgDescription)
{
    ModComfirmController* pop = ModComfirmController::getInstance();
    pop->setShowParent(caller);
    pop->setBuddyAndUpdate(buddy);
    // The texts go in before Show, so the pop-up already has them when it appears.
    pop->setMoreInfo(descrTitle, sms, weixin, msgDescription);
    pop->Show();
}

void OrvaleFaceAppDelegate::showPrivacyView(UIViewController* caller)
{
    if (!caller)
        return;
    UIViewController* vc = settingTVMStory()->instantiateViewControllerWithIdentifier("ModPrivacy");
    // The order follows UIKit's rule for child controllers: first add the controller, then its
    // view, then tell it that the move is complete. The privacy page covers only the caller's own
    // view.
    caller->addChildViewController(vc);
    vc->view()->setFrame(caller->view()->bounds());
    caller->view()->addSubview(vc->view());
    vc->didMoveToParentViewController(caller);
}

void OrvaleFaceAppDelegate::showPicture(UIViewController* caller, const QString& picurl) { showPicture(caller, picurl, UIImage()); }

void OrvaleFaceAppDelegate::showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder)
{
    showPicture(caller, picurl, placeHolder, nullptr);
}

void OrvaleFaceAppDelegate::showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder, OLBlock deleteBlock)
{
    // Only a null address stops here. An empty but non-null string goes on to the viewer.
    if (picurl.isNull())
        return;
    // One picture is shown as a list of one, starting at index 0, so there is a single viewer for
    // both cases.
    showPictures(caller, {picurl}, 0, placeHolder, std::move(deleteBlock));
}

void OrvaleFaceAppDelegate::showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, const UIImage&, OLBlock deleteBlock)
{
    QVariantMap props{{"picWallList", urlList}, {"showPageIndex", false}, {"curPageIndex", startIndex}};
    // The delete button is asked for only together with a block to carry out the deletion.
    if (deleteBlock) {
        props.insert("showDelete", true);
        props.insert("blockDelete", QVariant::fromValue(deleteBlock));
    }
    pushScene(caller, UIStoryboard::storyboardWithName("PictureWall"), "PicWallSBD", props);
}

void OrvaleFaceAppDelegate::showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, OLTextBlock deleteBlock)
{
    // The viewer tells the block the address of the picture on view.
    pushScene(caller, UIStoryboard::storyboardWithName("PictureWall"), "PicWallSBD",
              {{"picWallList", urlList}, {"showPageIndex", false}, {"curPageIndex", startIndex}, {"showDelete", true},
               {"blockDelete", QVariant::fromValue(deleteBlock)}});
}

void OrvaleFaceAppDelegate::showRemind(UIViewController* caller, const QString& remindId)
{
    // The detail of the reminder named (a notification's reminder); without a reminder manager nothing opens.
    if (!OLFactory::GetInstance()->remindManager())
        return;
    pushScene(caller, remindStory(), "RemindDetail", {{"Type", 1}, {"remindId", remindId}});
}

void OrvaleFaceAppDelegate::showQuestionList(UIViewController* caller) { pushScene(caller, settingTVMStory(), "QuestionListViewController"); }
void OrvaleFaceAppDelegate::showBindTVType(UIViewController* caller) { pushScene(caller, settingTVMStory(), "BindTV"); }
void OrvaleFaceAppDelegate::showChildrenPresentation(UIViewController* caller) { pushScene(caller, childrenPresentationStory(), QString()); }

void OrvaleFaceAppDelegate::showBabaAcitvityViewController(UIViewController* caller)
{
    pushScene(caller, UIStoryboard::storyboardWithName("BabyActivity"), "babyActivity");
}

void OrvaleFaceAppDelegate::showBabyInvite(UIViewController* caller)
{
    pushScene(caller, UIStoryboard::storyboardWithName("ChildrenPresentation"), "babyActivityInvite");
}

void OrvaleFaceAppDelegate::showPictureExplorer(UIViewController* caller, const OLSharePtr& share, unsigned picIndex, OLBlock block)
{
    // Opens the same viewer as the overload below but leaves channelParam unset.
    pushScene(caller, pictureExplorerStory(), "PictureExplorerVC",
              {{"share", QVariant::fromValue(share)}, {"picIndex", picIndex}, {"block", QVariant::fromValue(block)}});
}

void OrvaleFaceAppDelegate::showPictureExplorer(UIViewController* caller, const OLChannelParaPtr& param, const OLSharePtr& share,
                                                unsigned picIndex, OLBlock block)
{
    pushScene(caller, pictureExplorerStory(), "PictureExplorerVC",
              {{"channelParam", QVariant::fromValue(param)}, {"share", QVariant::fromValue(share)}, {"picIndex", picIndex},
               {"block", QVariant::fromValue(block)}});
}

// Without a share the page opens on the contest as a whole, with a null currentShare.
void OrvaleFaceAppDelegate::showHotMomPage(UIViewController* caller) { showHotMomPage(caller, nullptr); }

void OrvaleFaceAppDelegate::showHotMomPage(UIViewController* caller, const OLSharePtr& share)
{
    // Role 20 is fixed here and not read from the share, so it is right for a null share as well.
    pushScene(caller, childrenPresentationStory(), "BabyVoteVC", {{"currentShare", QVariant::fromValue(share)}, {"channel", 0}, {"showRole", 20}});
}

void OrvaleFaceAppDelegate::showMemberPoints(UIViewController* caller) { pushScene(caller, memberPointsStory(), "memberPointsList"); }
void OrvaleFaceAppDelegate::showEarnCreditViewController(UIViewController* caller) { pushScene(caller, childrenPresentationStory(), "EarnCreditViewController"); }

void OrvaleFaceAppDelegate::showFlowerReceviePage(UIViewController* caller, const OLSharePtr& share)
{
    // The same pattern as in makeChatUserId: the page may open only after a login, so the caller
    // is guarded and tested in the block.
    QPointer<UIViewController> c(caller);
    tryLogin(caller, QStringLiteral("登录后就可以查看送鲜花的详情啦~"), QStringLiteral("login_icon_share"), [this, c, share] {
        if (c)
            pushScene(c, hotMomShowStory(), "FlowerRecevieVC", {{"share", QVariant::fromValue(share)}});
    });
}

void OrvaleFaceAppDelegate::showSendFlowerViewController(UIViewController* caller, const OLSharePtr& share, OLBlock block)
{
    QPointer<UIViewController> c(caller);
    tryLogin(caller, QStringLiteral("登录后就可以送鲜花了啦~"), QStringLiteral("login_icon_share"), [this, c, share, block] {
        // The window is tested as well, because the page is laid over the whole window and takes
        // its bounds.
        if (!c || !m_window)
            return;
        OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
        // Without the points manager the score counts as 0, which leads to the page for too few
        // points.
        const qint64 totalScore = points ? points->totalScore() : 0;
        UIViewController* vc = nullptr;
        // Eleven points are needed: a score of 10 opens the page for too little credit, a score of
        // 11 the sending page. Only the sending page receives the block and the share.
        if (totalScore < 11) {
            vc = childrenPresentationStory()->instantiateViewControllerWithIdentifier("CreditNotEnought");
        } else {
            vc = childrenPresentationStory()->instantiateViewControllerWithIdentifier("SenfFlower");
            vc->setProperty("sendBlock", QVariant::fromValue(block));
            vc->setProperty("share", QVariant::fromValue(share));
        }
        vc->view()->setFrame(m_window->bounds());
        // The view lies over the window, bars included, while the controller becomes a child of
        // the caller and so belongs to that screen.
        m_window->addSubview(vc->view());
        c->addChildViewController(vc);
        vc->didMoveToParentViewController(c);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Waiting overlay, alerts, login prompt, side bar

void OrvaleFaceAppDelegate::showWaiting(UIViewController* caller, const QString& tip)
{
    // At most one overlay is shown. A second call replaces the first, so the tip on view is the
    // latest one.
    if (m_hud) {
        m_hud->removeFromSuperview();
        m_hud->deleteLater();
    }
    // With a null caller the call only takes the previous overlay away.
    if (!caller)
        return;
    UIView* host = caller->view();
    auto* hud = new OLProgressHUD(host->bounds());
    hud->setLabelText(tip);
    m_hud = hud;
    host->addSubview(hud);
    hud->show(true);
}

// The argument is ignored: whichever overlay is up goes, even if another screen asked for it. That
// is why callbacks may pass a caller that has become null.
void OrvaleFaceAppDelegate::hideWaiting(UIViewController*)
{
    if (!m_hud)
        return;
    m_hud->removeFromSuperview();
    m_hud->deleteLater();
    // Cleared so that a repeated call finds nothing to do; callers need not know whether the
    // overlay is still up.
    m_hud = nullptr;
}

void OrvaleFaceAppDelegate::showAlert(UIViewController*, const QString& message)
{
    auto* alert = new UIAlertView(QString(), message, nullptr, QStringLiteral("确定"));
    alert->show();
}

void OrvaleFaceAppDelegate::handleUIError(UIViewController* caller, const OLError* error)
{
    // A null error means there is nothing to tell, so callers can pass their error on without
    // testing it.
    if (error)
        showAlert(caller, error->getDescription());
}

void OrvaleFaceAppDelegate::tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock)
{
    // The null cancel block leaves the pop-up without a cancelBlock property.
    tryLogin(caller, title, icon, std::move(loginBlock), nullptr);
}

void OrvaleFaceAppDelegate::tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock,
                                     OLBlock cancelBlock)
{
    // Only a logged-in user goes on at once; logging in, logging out or offline asks for a login.
    if (currentLoginStatus() == OLLoginStatus::LoggedIn) {
        // The block runs inside this call, before tryLogin returns, so a logged-in user's step is
        // already done when the caller goes on.
        if (loginBlock)
            loginBlock();
        return;
    }
    // Without a caller there is no place for the pop-up, so neither block runs.
    if (!caller)
        return;
    // isViewLoaded is asked first because view() would build the view of a pop-up never shown,
    // only to remove it.
    if (m_logVC && m_logVC->isViewLoaded())
        m_logVC->view()->removeFromSuperview();
    UIViewController* pop = loginStory()->instantiateViewControllerWithIdentifier("LoginPop");
    pop->setParent(this);
    // The previous pop-up is deleted later and not at once, since its own code may be what led
    // here. Its blocks go with it, so only the newest request is still waiting.
    if (m_logVC)
        m_logVC->deleteLater();
    m_logVC = pop;
    pop->setProperty("loginTitle", title);
    pop->setProperty("loginIcon", icon);
    // The block is handed over as a property and is not run here. It can therefore run much later,
    // and whatever it captures has to allow for that.
    pop->setProperty("loginBlock", QVariant::fromValue(loginBlock));
    // The property is set only when there is a block, so the pop-up can tell by its absence that
    // nothing is to be done on cancelling.
    if (cancelBlock)
        pop->setProperty("cancelBlock", QVariant::fromValue(cancelBlock));
    showOver(caller, pop);
}

void OrvaleFaceAppDelegate::thirdPartyLogout()
{
    // All three services are logged out, whichever of them the user came in with.
    qqSDKCall::getInstance()->logout();
    weiboSDKCall::getInstance()->logout();
    WXApiWrap::getInstance()->logout();
}

UIViewController* OrvaleFaceAppDelegate::leftSideBar()
{
    UIViewController* root = m_window ? m_window->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    // The leading colons reach the free function of the same name, which this member would
    // otherwise hide. A root without a side bar gets one first, so the result is null without a
    // window or root, and otherwise whatever is attached.
    if (!::leftSideBar(root))
        addLeftSideBar(root, settingTVMStory()->instantiateViewControllerWithIdentifier("SetTvmAcct"));
    return ::leftSideBar(root);
}

// Safe to call from any screen's code path in the sense that a missing window, or a root without
// removeFloatingbar, simply leaves the call without effect.
void OrvaleFaceAppDelegate::hideFloatingBar() { callIfOffered(m_window ? m_window->rootViewController() : nullptr, "removeFloatingbar"); }
