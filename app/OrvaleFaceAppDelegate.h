/*
 * Joins two roles in one object: it answers the platform's application callbacks and carries out
 * the navigation requests that screens make through the UI delegate interface. A request tied to a
 * screen passes that screen as the caller, which decides the navigation controller or view that
 * receives the new scene. Scenes come from storyboards, and the storyboard getters all go through
 * one lookup by name, so they share a single cache. Login status changes arrive as notifications
 * and drive the switch of the window's root. The window is a plain pointer, while the overlay and
 * the remembered view controllers are weak references that can turn null at any time.
 */
#pragma once
// The application's delegate and the one object every screen reaches through the shared application: launch,
// local and pushed notices, push forwarding, lifecycle notices, opened URLs, the storyboard cache and root
// switching, and the navigation interface.
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/ui/OLProgressHUD.h"
#include "OrvaleUIDelegate.h"
#include "outside/OutsideClients.h"

#include <QHash>

// A forward declaration is enough because the class is used here only by reference. Sources that
// read a notification need its full header.
class OLNotification;

// Lifecycle notices posted on the platform's default notification centre with no object.
inline const QString OFNotifyEnterBackground = QStringLiteral("OFNotifyEnterBackground");
// The inline constants are one object across all translation units, but they are set up during
// static initialisation. Don't read them from another file's static initialiser, where they may
// still be empty.
inline const QString OFNotifyEnterForeground = QStringLiteral("OFNotifyEnterForeground");

// QObject has to stay the first base, because moc requires it under multiple inheritance. The two
// interfaces sit at other offsets in the object, so convert between the bases with static_cast or
// dynamic_cast, never through a void pointer.
class OrvaleFaceAppDelegate : public QObject, public UIApplicationDelegate, public OrvaleUIDelegate {
    Q_OBJECT
public:
    OrvaleFaceAppDelegate();
    ~OrvaleFaceAppDelegate() override;
    // The delegate of the shared application (null before one is installed).
    static OrvaleFaceAppDelegate* shared();

    // The login status the shell acts on (0 logged out, 1 logging in, 2 logged in, 4 logging out, 8 offline):
    // the login manager's, 0 while its registry slot is empty; tests install their own source.
    using LoginStatusSource = std::function<OLLoginStatus()>;
    // The source belongs to the class and not to an instance, so it can be installed before a
    // delegate exists. Whatever a lambda captures by reference must outlive its use as the source.
    static void setLoginStatusSource(LoginStatusSource source);
    // The values are not a scale of progress: a test such as status >= 2 accepts logged in (2) but
    // also logging out (4) and offline (8). Compare with the exact value. The non-zero values are
    // separate bits, so logged in or offline can be tested with the mask 2 | 8 = 10, which logged
    // out (0) can never match.
    static OLLoginStatus currentLoginStatus();

    // The WeChat application id (a setting of the build).
    static QString weChatAppId();

    // --- application delegate
    bool applicationDidFinishLaunchingWithOptions(UIApplication* app, const QVariantMap& options) override;
    // Not part of either interface, so the platform does not call it by itself; the launch of the
    // interface depends on a call from the program's own code.
    void initAppUI();
    void applicationDidReceiveLocalNotification(UIApplication* app, const UILocalNotificationPtr& n) override;
    void onMessageInfoPushed(const OLNotification& notification);
    void messageInfoClicked(int type, const QString& friendId);
    // The token is raw binary and may contain zero bytes, so use its size and never treat it as a
    // C string. In hexadecimal text each byte needs two digits: 0x0A is "0a", not "a".
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const QByteArray& token) override;
    // Answers the same registration request as the token callback above. Without a token, remote
    // notices cannot reach this device, while local notices still work.
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication*, const QString& error) override;
    void applicationDidReceiveRemoteNotification(UIApplication*, const QVariantMap& payload) override;
    void applicationDidEnterBackground(UIApplication* app) override;
    // On the platform this precedes the application becoming active again, and it is not called on
    // a first launch, so work needed at every start cannot live here alone.
    void applicationWillEnterForeground(UIApplication* app) override;
    // The platform may kill a suspended application without this call. State that must survive has
    // to be saved when entering the background.
    void applicationWillTerminate(UIApplication* app) override;
    // The result tells the platform whether the URL was handled. When a delegate has both forms,
    // the platform prefers this one, which also names the sending application, over the shorter
    // one below.
    bool applicationOpenURL(UIApplication* app, const QUrl& url, const QString& source, const QVariant& annotation) override;
    bool applicationHandleOpenURL(UIApplication* app, const QUrl& url) override;

    UIWindow* window() const override { return m_window; }
    // Only stores the pointer: ownership does not move here and the previous window is not
    // deleted. Whoever destroys the window must pass null afterwards, since a plain pointer does
    // not notice the destruction.
    void setWindow(UIWindow* w) { m_window = w; }
    // Null until an overlay is assigned and again once it is destroyed, so check the result on
    // each use instead of keeping it.
    OLProgressHUD* hud() const { return m_hud.data(); }
    UIViewController* logVC() const { return m_logVC.data(); }

    // --- navigation interface
    // The home storyboard's first screen becomes the window's root (once: nothing when it already is). Called by
    // the delegate itself when the login status reaches 2; screens show waiting and errors only.
    void showMainStory() override;
    void showLoginStory() override;
    void showWebView(UIViewController* caller, const QString& url, const QString& title) override;
    void makeCall(const QString& callee, bool withVideo) override;
    void startRandomCall() override;
    // The window root's conversation with USERID, when the root offers one (the tab screen does).
    void makeConversation(const QString& userId);
    // Overrides the interface and takes the calling screen, unlike makeConversation above, which
    // works from the window's root and needs no caller.
    void makeChatUserId(UIViewController* caller, const QString& userId) override;
    void makeChatGroupId(UIViewController* caller, const QString& groupId) override;
    void showAccountInfo(UIViewController* caller) override;
    void showBuddyInfo(UIViewController* caller, const QString& userId) override;
    void showBuddyInfo(UIViewController* caller, const QString& userId, bool backToChat) override;
    void showDynamic() override;
    void showDynamicText(UIViewController* caller, const QString& videoFileName, const OLSharePtr& share) override;
    void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share) override;
    void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share, int category) override;
    // Not an override, so it is reachable only through this class, not through a pointer to the UI
    // delegate interface.
    void showUserShare(UIViewController* caller, const QString& userId, int category);
    void showShareInfo(UIViewController* caller, const OLSharePtr& share) override;
    void showGroupMine(UIViewController* caller) override;
    void showGroupDetail(UIViewController* caller, const QString& groupId) override;
    void showGroupUserList(UIViewController* caller, const QString& groupId) override;
    void showGroupShareList(UIViewController* caller, const OLSharePtr& share) override;
    // The overloads differ only in the pointer type of the last argument, so a bare nullptr would
    // be ambiguous; pass a typed null pointer. The private presentGroupShareList takes either kind
    // wrapped in a QVariant.
    void showGroupShareList(UIViewController* caller, const OLQuestionPtr& question) override;
    void showShowViewControler(UIViewController* caller, const OLSharePtr& share) override;
    void showShowViewControler(UIViewController* caller, const QString& userId, int role, const OLSharePtr& share) override;
    void showFamilySharePage(UIViewController* caller) override;
    void showShareRealtimeComment(UIViewController* caller, int category) override;
    // Both callbacks have the same type, so swapping them still compiles. The finished one comes
    // first.
    void showShareAliasPop(UIViewController* caller, OLTextBlock finishedBlock, OLTextBlock failedBlock) override;
    void doCanvass(UIViewController* caller, const OLSharePtr& share) override;
    void doCanvass(UIViewController* caller) override;
    void doTransmit(UIViewController* caller, const OLSharePtr& share, const UIImage& thumbnail) override;
    void doGroupShare(UIViewController* caller, const OLSharePtr& share) override;
    void doWeixinInvtie(UIViewController* caller, const QString& inviteName, const QString& inviteCode) override;
    void doWeiXinLink(const QString& title, const QString& description, const UIImage& image, const QString& link, int scene) override;
    // --- share sheets (OrvaleFaceAppDelegate+Share.cpp)
    void doBabyShowCanvass(UIViewController* caller, const OLSharePtr& share);
    void doHotMomCanvass(UIViewController* caller, const OLSharePtr& share);
    void doHotmomCanvassToAnony(UIViewController* caller, const OLSharePtr& share);
    // Must be declared beside the override of the same name: a name declared in a derived class
    // hides the inherited overloads, so each form callers need through this type has to appear
    // here.
    void doWeiXinLink(const OLSharePtr& share, const UIImage& image, int scene);
    // Keeps every group in the same order, so three groups in give three out and an empty list
    // stays empty. The returned QList shares its data with the argument until one of them is
    // modified, which keeps the copy cheap.
    QList<OLGroupPtr> filterMyGroup(const QList<OLGroupPtr>& groups) const { return groups; }
    void showDiscover(UIViewController* caller) override;
    void showContactList(UIViewController* caller) override;
    void showContactSelectList(UIViewController* caller) override;
    void showAddRelatives(UIViewController* caller) override;
    void showAddRelativesBindTV(UIViewController* caller) override;
    FYMainViewController* mainViewController() const override;
    void showMayKnownRelatives(UIViewController* caller) override;
    void showMessageBox(UIViewController* caller) override;
    void showMessageBoard(UIViewController* caller, const QString& userId) override;
    void showWaiting(UIViewController* caller, const QString& tip) override;
    void hideWaiting(UIViewController* caller) override;
    void showAlert(UIViewController* caller, const QString& message) override;
    void hideFloatingBar() override;
    void thirdPartyLogout() override;
    UIViewController* leftSideBar() override;
    void showSelectRelation(UIViewController* caller, const OLBuddyPtr& buddy) override;
    void showComfirmRelation(UIViewController* caller, const OLBuddyPtr& buddy) override;
    void showComfirmRelationForMoreInfo(UIViewController* caller, const OLBuddyPtr& buddy, const QString& descrTitle,
                                        const QString& sms, const QString& weixin, const QString& msgDescription) override;
    void showPrivacyView(UIViewController* caller) override;
    void showPicture(UIViewController* caller, const QString& picurl) override;
    void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder) override;
    void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder, OLBlock deleteBlock) override;
    void showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, const UIImage& placeHolder, OLBlock deleteBlock) override;
    // The number of arguments selects the overload: four here, five in the form above with a
    // placeholder image. The delete callbacks also have different types, so a callback written for
    // one form may not fit the other.
    void showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, OLTextBlock deleteBlock) override;
    void showRemind(UIViewController* caller, const QString& remindId) override;
    void showQuestionList(UIViewController* caller) override;
    void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock) override;
    // Adds a callback for cancelling; the shorter form gives its caller no such callback.
    void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock, OLBlock cancelBlock) override;
    void showChildrenPresentation(UIViewController* caller) override;
    void showBabaAcitvityViewController(UIViewController* caller) override;
    void shareUrlToWeiXin(UIViewController* caller, const QString& title, const UIImage& image, const QString& url) override;
    // The scene comes before the link here, whereas doWeiXinLink takes the link first and the
    // scene last.
    void shareUrlToWeiXin(const QString& title, const UIImage& image, int scene, const QString& url) override;
    // The picture index is unsigned, so a negative int wraps: the -1 that indexOf returns for a
    // missing item becomes 4294967295 with a 32-bit unsigned. Check for it before calling.
    void showPictureExplorer(UIViewController* caller, const OLSharePtr& share, unsigned picIndex, OLBlock block) override;
    void showPictureExplorer(UIViewController* caller, const OLChannelParaPtr& param, const OLSharePtr& share, unsigned picIndex, OLBlock block) override;
    void showBindTVType(UIViewController* caller) override;
    void showFamilyPage(UIViewController* caller) override;
    void showAnonymPage(UIViewController* caller) override;
    void showBabyshowPage(UIViewController* caller) override;
    void showBabyInvite(UIViewController* caller) override;
    void showHotMomPage(UIViewController* caller) override;
    void showHotMomPage(UIViewController* caller, const OLSharePtr& share) override;
    void showMemberPoints(UIViewController* caller) override;
    void handleUIError(UIViewController* caller, const OLError* error) override;
    void showFlowerReceviePage(UIViewController* caller, const OLSharePtr& share) override;
    void showSendFlowerViewController(UIViewController* caller, const OLSharePtr& share, OLBlock block) override;
    void showEarnCreditViewController(UIViewController* caller) override;

    // The getters pass the storyboard's resource name, which is also the cache key, so spelling
    // and case matter. They are not const because a lookup may add to the cache.
    UIStoryboardPtr loginStory() override { return story("Login"); }
    // The resource name need not follow the getter's name: mainStory asks for "FYMain". Renaming a
    // storyboard therefore means changing the string here, not the method.
    UIStoryboardPtr mainStory() override { return story("FYMain"); }
    UIStoryboardPtr dialStory() override { return story("Dial"); }
    UIStoryboardPtr discoverStory() override { return story("Discover"); }
    UIStoryboardPtr contactStory() override { return story("Contact"); }
    UIStoryboardPtr datingContactStory() override { return story("DatingContact"); }
    UIStoryboardPtr historyStory() override { return story("History"); }
    UIStoryboardPtr conversationStory() override { return story("Conversation"); }
    UIStoryboardPtr dynamicStory() override { return story("Dynamic"); }
    UIStoryboardPtr settingStory() override { return story("Setting"); }
    UIStoryboardPtr datingSettingStory() override { return story("DatingSetting"); }
    UIStoryboardPtr talkStory() override { return story("Talk"); }
    UIStoryboardPtr chatStory() override { return story("Chat"); }
    UIStoryboardPtr randomCallStory() override { return story("RandomCall"); }
    UIStoryboardPtr shareStory() override { return story("Share"); }
    UIStoryboardPtr recommendFriendStory() override { return story("RecommendedFriend"); }
    UIStoryboardPtr driftBottleStory() override { return story("DriftBottle"); }
    UIStoryboardPtr giftStory() override { return story("Gift"); }
    UIStoryboardPtr meStory() override { return story("Me"); }
    UIStoryboardPtr settingTVMStory() override { return story("SettingTVM"); }
    UIStoryboardPtr remindStory() override { return story("Remind"); }
    UIStoryboardPtr mayknownRelativesStory() override { return story("MayKnownRelatives"); }
    UIStoryboardPtr relationshipStory() override { return story("Relationship"); }
    UIStoryboardPtr messageBoxStory() override { return story("MessageBox"); }
    UIStoryboardPtr videoStory() override { return story("Video"); }
    UIStoryboardPtr webViewStory() override { return story("WebView"); }
    UIStoryboardPtr familyArrangeStory() override { return story("FamilyArrange"); }
    UIStoryboardPtr childrenPresentationStory() override { return story("ChildrenPresentation"); }
    UIStoryboardPtr pictureExplorerStory() override { return story("PictureExplorer"); }
    UIStoryboardPtr addRelativesStory() override { return story("AddRelatives"); }
    UIStoryboardPtr selectFilterStory() override { return story("SelectFilter"); }
    UIStoryboardPtr memberPointsStory() override { return story("MemberPoints"); }
    UIStoryboardPtr hotMomShowStory() override { return story("HotMomShow"); }
    UIStoryboardPtr groupStory() override { return story("Group"); }
    // A separate storyboard from "Group" above, with its own cache entry; a scene name is looked
    // up in just the storyboard it is requested from.
    UIStoryboardPtr groupViewStory() override { return story("GroupView"); }
    void showCallHistory(UIViewController* caller, const OLBuddyPtr& buddy) override;

protected:
    // Instantiates SCENE of SB, sets PROPS and pushes it on the caller's navigation controller; nothing without one.
    UIViewController* pushScene(UIViewController* caller, const UIStoryboardPtr& sb, const QString& scene,
                                const QVariantMap& props = {}, bool animated = true);
    // Adds VC's view on top of the caller's navigation view, or of the caller's own view without one.
    void showOver(UIViewController* caller, UIViewController* vc);

private:
    // Reaching status 2 leads to showMainStory. A session that goes 1, 2, 8, 2 reaches it twice,
    // and the second call changes nothing while the home screen is still the root, so open screens
    // survive a reconnection.
    void onLoginStatusChanged(const OLNotification& notification);
    UIStoryboardPtr story(const QString& name);
    // Forwards a contest entry into the family feed with the waiting overlay and the success toast.
    void forwardToFamilyFeed(UIViewController* caller, const OLSharePtr& share, bool babyShow);
    // Presents the group share list (scene "ShareToGroup") over CALLER for a share or a question.
    void presentGroupShareList(UIViewController* caller, const QVariant& shareObject);
    // Starts null and is not owned. Unlike the QPointer members below, it keeps its old value when
    // the window is destroyed.
    UIWindow* m_window = nullptr;
    // Weak reference: it does not keep the overlay alive, so something else must own it. One slot
    // means one overlay is tracked at a time, not one per caller.
    QPointer<OLProgressHUD> m_hud;
    QPointer<UIViewController> m_logVC;
    // Also weak, so the view controller can be destroyed by its owner without leaving a dangling
    // pointer here. Test it before use.
    QPointer<UIViewController> m_shareAliasPopVC;
    // Holds a reference to each cached storyboard, so an entry lives until it is removed or the
    // delegate is destroyed. QHash has no locking, so keep the getters on the interface thread.
    QHash<QString, UIStoryboardPtr> m_stories;
};
