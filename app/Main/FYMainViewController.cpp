/*
 * Runs the home screen: a strip with the portrait and two page titles above a container that holds
 * either the family panel or the share list. loadView builds the views; viewDidLoad then opens the
 * share list and subscribes to login, call, share and message events, which arrive from then until
 * the destructor unsubscribes. Share and login events end in showShareNewBadge, which recomputes
 * the red tip from the managers. Start-up prompts wait until the user is signed in and the screen
 * is in a window. Call requests load the view first, because the call presenter is created in
 * viewDidLoad.
 */
#include "FYMainViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/MsgVoiceManager.h"
#include "Common/OLMessageInfo+UI.h"
#include "Common/UIView+Sizes.h"
#include "Helper/OLLocaitonHelper.h"
#include "Login/LoginCommon.h"
#include "Main/MainStyle.h"
#include "Main/OLCallPresenter.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLRemindManager.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLShareManager.h"
#include "Login/RecommendVController.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLUserDefaults.h"

namespace {

const QString kTitle = QStringLiteral("托维玛");
const QString kPageName = QStringLiteral("P1017主界面（同亲友脉络）");
// Stands in for the own portrait before login and from the moment a logout begins, and is also
// handed to the image loader along with the portrait's address.
const QString kDefaultPortrait = QStringLiteral("DefaultPortrait");
// The two values of m_currentPage. The page number passed to showSharePage is a different
// numbering: it goes to the share container unchanged and is not compared with these.
constexpr int kPageFamily = 0;
constexpr int kPageShare = 1;

OLLoginManager* loginManager() { return OLFactory::GetInstance()->loginManager(); }
// A missing login manager reads as logged out, so callers can compare the status without a null
// check of their own.
OLLoginStatus loginStatus()
{
    OLLoginManager* login = loginManager();
    return login ? login->currentLoginStatus() : OLLoginStatus::LoggedOut;
}

} // namespace

// The tip shows when there is something unread, or when a signed-in user has no family posts at
// all. Signed in with 0 posts and 0 unread, feedKnown is false and the tip shows; with 3 posts and
// 0 unread it is hidden; with 3 posts and 1 unread comment in either feed it shows again. In every
// other login state the post count is ignored and the unread counts alone decide.
bool OLShareTipHidden(OLLoginStatus loginStatus, int familyShareCount, int familyUnread, int anonymUnread)
{
    const bool feedKnown = loginStatus != OLLoginStatus::LoggedIn || familyShareCount > 0;
    return feedKnown && familyUnread == 0 && anonymUnread == 0;
}

// Role 7 is the anonymous feed, the same number showShareList gives the share container as its
// category; any other value is named as the family feed.
QString OLCommentFeedName(int shareRole) { return shareRole == 7 ? QStringLiteral("匿名圈") : QStringLiteral("亲友圈"); }

FYMainViewController::FYMainViewController() { setTitle(kTitle); }

FYMainViewController::~FYMainViewController()
{
    // Every subscription ends with the screen: the core library's events and the platform's notices.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // viewWillAppear puts this button into the key window, not into this screen's view, so it is
    // not part of the view tree and has to be deleted separately.
    if (m_messageButton)
        delete m_messageButton.data();
    OLLog(OLLogLevelInfo, QStringLiteral("FYMainViewController 析构!"));
}

void FYMainViewController::loadView()
{
    using namespace MainStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.width();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::groupedBackground());
    setView(root);

    auto* strip = new UIView(CGRect(0, 0, w, kStripHeight));
    strip->setBackgroundColor(OLPalette::background());
    strip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(strip);

    // The tap area for the settings is wider than the portrait: the recognizer is attached to this
    // view in viewDidLoad, so a touch beside the picture counts too. The portrait is centred
    // vertically by halving the height left over; a strip 44 high with a portrait of 30 would
    // leave 7 above and below.
    m_viewSettingBk = new UIView(CGRect(0, 0, kSettingAreaWidth, kStripHeight));
    m_imgViewPortrait = new UIImageView(
        CGRect(OLSpacing::kMargin, (kStripHeight - kPortraitSize) / 2, kPortraitSize, kPortraitSize));
    m_imgViewPortrait->setImage(UIImage::imageNamed(kDefaultPortrait));
    m_viewSettingBk->addSubview(m_imgViewPortrait);
    strip->addSubview(m_viewSettingBk);

    // The two page titles meet at the strip's middle, wherever a resized window puts it: their pair keeps equal
    // margins on either side.
    auto* pages = new UIView(CGRect(w / 2 - kPageButtonWidth, 0, 2 * kPageButtonWidth, kStripHeight));
    pages->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    strip->addSubview(pages);
    m_btnBuddyList = new UIButton(CGRect(0, 0, kPageButtonWidth, kStripHeight));
    m_btnBuddyList->setTitle(QStringLiteral("亲友"), UIControlStateNormal);
    m_btnShare = new UIButton(CGRect(kPageButtonWidth, 0, kPageButtonWidth, kStripHeight));
    m_btnShare->setTitle(QStringLiteral("动态"), UIControlStateNormal);
    pages->addSubview(m_btnBuddyList);
    pages->addSubview(m_btnShare);
    // Placed in the coordinates of the title pair, 18 points in from its right edge, so it lies
    // over the share button and moves with the pair when the window is resized. It is added after
    // both buttons in order to be drawn above them, and starts hidden until showShareNewBadge
    // decides.
    m_imageViewShareTip = new UIImageView(CGRect(2 * kPageButtonWidth - 18, 10, kTipSize, kTipSize));
    m_imageViewShareTip->setImage(UIImage::imageNamed(QStringLiteral("share_new_tip")));
    m_imageViewShareTip->setHidden(true);
    pages->addSubview(m_imageViewShareTip);

    auto* line = new UIView(CGRect(0, kStripHeight - OLSpacing::kHairline, w, OLSpacing::kHairline));
    line->setBackgroundColor(OLPalette::separator());
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    strip->addSubview(line);

    // Takes the height the strip leaves free. Both pages are fitted to this view's bounds, so its
    // flexible width and height are what make them follow a resize.
    m_containerView = new UIView(CGRect(0, kStripHeight, w, screen.height() - kStripHeight));
    m_containerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_containerView);
}

void FYMainViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    // Has to exist before the call event is attached further down, because onCallStatusChange uses
    // it without a check.
    m_calls = new OLCallPresenter(this);
    // The place is looked up once at start; the location helper keeps it for the screens that show it.
    OLLocaitonHelper::GetInstance()->asyncGetGeolocation([](const std::optional<OLPlacemark>& found) {
        // A lookup that found nothing is logged with empty fields. The block captures nothing of
        // the screen, so it may finish after the screen is gone.
        const OLPlacemark place = found.value_or(OLPlacemark());
        OLLog(OLLogLevelInfo, QStringLiteral("administrativeArea:%1  locality:%2 subLocality:%3")
                                  .arg(place.administrativeArea, place.locality, place.subLocality));
    });
    m_hasNewFamilyShare = false;
    setHasNewAnonymShare(false);
    showShareList();

    m_btnShare->addTarget(this, &FYMainViewController::btnShareClicked, UIControlEventTouchUpInside);
    m_btnBuddyList->addTarget(this, &FYMainViewController::btnBuddyListClicked, UIControlEventTouchUpInside);

    if (OLLoginManager* login = loginManager())
        login->eventLoginStatuschanged().attachEvent(this, &FYMainViewController::onLoginStatusChanged);
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachEvent(this, &FYMainViewController::onCallStatusChange);
    // The family, anonymous and baby-show feeds post under the same three names: one attachment per name, so that
    // one post is handled once whichever feed made it.
    for (const char* name : {OLEventShareCommonUpdate, OLEventShareCommonNew})
        OLEventHandler(QLatin1String(name)).attachEvent(this, &FYMainViewController::onShareEvent);
    OLEventHandler(QLatin1String(OLEventShareUnReadCountChanged)).attachEvent(this, &FYMainViewController::onUnReadCountChanged);
    // Someone else's anonymous post came: the share page's anonymous tab shows its dot until the list is refreshed.
    OLEventHandler(QLatin1String(OLEventAnonyShareCommonNew)).attachBlock([this](const OLNotification&) { setHasNewAnonymShare(true); }, this);
    OLEventHandler(QLatin1String(OLEventMessageInfoNew)).attachEvent(this, &FYMainViewController::onMessageInfoNew);
    OLEventHandler(QLatin1String(OLEventMessageReceived)).attachEvent(this, &FYMainViewController::eventMessageReceived);

    // Measured in screen coordinates because the button is laid over the key window. Its
    // background is clear, so it acts as an invisible touch area in the top right corner that
    // opens the relationship list.
    m_messageButton = new UIButton(CGRect(UIScreen::mainScreen()->bounds().width() - MainStyle::kHotAreaWidth, 0,
                                          MainStyle::kHotAreaWidth, MainStyle::kHotAreaHeight));
    m_messageButton->setBackgroundColor(OLPalette::clear());
    m_messageButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin); // at the window's right edge
    m_messageButton->addTarget(this, &FYMainViewController::btnMessageClicked, UIControlEventTouchUpInside);

    // The observer is registered before the WeChat sign-in is started, so that a success notice
    // posted while that call is still running already finds its handler.
    NSNotificationCenter::defaultCenter()->addObserver(this, &FYMainViewController::WeiXinLoginSuccessed, OLNotifyWXLoginSucceeded);
    AsyncLoginWexin();

    m_imgViewPortrait->layer()->setBorderColor(MainStyle::portraitBorder());
    m_imgViewPortrait->layer()->setBorderWidth(MainStyle::kPortraitBorder);
    // A radius of half the width, together with clipping, turns a square picture into a circle: 30
    // wide gives a radius of 15. Without the clipping the image would still show its corners.
    m_imgViewPortrait->layer()->setCornerRadius(m_imgViewPortrait->frame().width() / 2);
    m_imgViewPortrait->setClipsToBounds(true);
    m_viewSettingBk->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { viewSettingTapped(); }));

    // A screen made after the login (the usual case) shows the own portrait at once.
    if (loginStatus() == OLLoginStatus::LoggedIn)
        if (OLAccountManager* accounts = OLFactory::GetInstance()->accountManager(); accounts && accounts->account())
            loadImageWithURL(m_imgViewPortrait, QUrl(accounts->account()->portrait()), UIImage::imageNamed(kDefaultPortrait), 0,
                             nullptr, nullptr);
}

void FYMainViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kPageName);
    // The button is added again at each appearance because viewWillDisappear takes it out; left in
    // the window, it would catch touches meant for the screen that follows. Bringing it to the
    // front keeps it above the views already in the window.
    if (UIWindow* key = UIApplication::sharedApplication()->keyWindow(); key && m_messageButton) {
        key->addSubview(m_messageButton);
        key->bringSubviewToFront(m_messageButton);
    }
    showShareNewBadge();
    if (navigationController())
        enableLeftSideBar(navigationController());
}

void FYMainViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // Asked here and not in viewWillAppear, since runStartPromptsOnce refuses to run until the
    // view is in a window.
    runStartPromptsOnce();
}

void FYMainViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kPageName);
    if (m_messageButton)
        m_messageButton->removeFromSuperview();
    if (navigationController())
        disableLeftSideBar(navigationController());
}

// --- Pages

void FYMainViewController::clearContainer()
{
    // Takes out the views but keeps both page controllers, so a page that comes back is the same
    // object with its state and is not loaded again from its storyboard.
    for (UIView* v : m_containerView->subviews())
        v->removeFromSuperview();
    // The family panel disappears with its page, so that it appears again when the page comes back.
    if (m_familyArrangeVC && m_familyArrangeVC->isAppearingOrAppeared()) {
        // The first argument false means disappearing, the second means without animation. The
        // pair is sent by hand because pages are swapped while the home screen itself stays on
        // view, so no appearance change of the screen would tell the panel. showFamilyArrange
        // sends the matching pair with true.
        m_familyArrangeVC->beginAppearanceTransition(false, false);
        m_familyArrangeVC->endAppearanceTransition();
    }
}

// Both buttons are restyled at each switch, so the one that was current loses its highlight
// without anyone having to remember which it was.
void FYMainViewController::stylePageButtons(UIButton* current, UIButton* other)
{
    current->titleLabel()->setFont(MainStyle::pageCurrentFont());
    current->setTitleColor(MainStyle::pageCurrent(), UIControlStateNormal);
    other->titleLabel()->setFont(MainStyle::pageOtherFont());
    other->setTitleColor(MainStyle::pageOther(), UIControlStateNormal);
}

void FYMainViewController::showFamilyArrange()
{
    OLAnalyticsEvent(QStringLiteral("E1007"));
    setTitle(kTitle);
    m_currentPage = kPageFamily;
    clearContainer();
    stylePageButtons(m_btnBuddyList, m_btnShare);
    // The page fills the view under the strip of page buttons.
    setHeight(m_containerView, height(view()) - m_containerView->frame().y());
    // The panel is created at its first showing and kept. If the storyboard does not deliver it,
    // the method leaves with an empty container and the member still null, so the next call tries
    // to load it again.
    if (!m_familyArrangeVC) {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        UIStoryboardPtr story = app ? app->familyArrangeStory() : UIStoryboard::storyboardWithName(QStringLiteral("FamilyArrange"));
        m_familyArrangeVC = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyArrangeViewController")) : nullptr;
        if (!OL_SOFT_ASSERT(m_familyArrangeVC))
            return;
        addChildViewController(m_familyArrangeVC);
        setHeight(m_familyArrangeVC->view(), height(m_containerView));
    }
    m_familyArrangeVC->view()->setFrame(m_containerView->bounds());
    m_familyArrangeVC->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_containerView->addSubview(m_familyArrangeVC->view());
    // The panel appears with its page on a shown home screen (it sets its texts and red dot as it appears).
    if (isAppearingOrAppeared()) {
        // Sent after the panel's view is in the container. When the home screen is not on view the
        // pair is skipped, so the panel is not told that it appeared while nobody could see it.
        m_familyArrangeVC->beginAppearanceTransition(true, false);
        m_familyArrangeVC->endAppearanceTransition();
    }
}

// Shows the share container, creating it at the first call. Its starting category is set before
// its view is first asked for here, so the view can already load with the right page. A controller
// without a setCategory(int) method gets the number as a property named category instead. Later
// calls put the same controller back and leave its category alone.
void FYMainViewController::showShareList()
{
    setTitle(kTitle);
    m_currentPage = kPageShare;
    clearContainer();
    stylePageButtons(m_btnShare, m_btnBuddyList);
    if (!m_shareListController) {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        UIStoryboardPtr story = app ? app->shareStory() : UIStoryboard::storyboardWithName(QStringLiteral("Share"));
        m_shareListController = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("shareList")) : nullptr;
        if (!OL_SOFT_ASSERT(m_shareListController))
            return;
        // The share container opens on its anonymous page.
        if (m_shareListController->metaObject()->indexOfMethod("setCategory(int)") >= 0)
            QMetaObject::invokeMethod(m_shareListController, "setCategory", Q_ARG(int, 7));
        else
            m_shareListController->setProperty("category", 7);
        addChildViewController(m_shareListController);
    }
    m_shareListController->view()->setFrame(m_containerView->bounds());
    m_shareListController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_containerView->addSubview(m_shareListController->view());
}

void FYMainViewController::btnShareClicked()
{
    // A tap on the page already shown does nothing; showShareList would otherwise take the list's
    // view out and put it back.
    if (m_currentPage != kPageShare)
        showShareList();
}

void FYMainViewController::btnBuddyListClicked()
{
    if (m_currentPage != kPageFamily)
        showFamilyArrange();
}

namespace {
// Tells the share container to open a page; a placeholder records the request.
void tellShareContainer(UIViewController* share, const char* method, const QVariant& arg = {})
{
    if (!share)
        return;
    // The method lookup needs the full signature while the call takes the bare name: showSharePage
    // with an argument is looked up as "showSharePage(int)", showFamilySharePage without one as
    // "showFamilySharePage()". The two forms must agree with how the container declares its
    // methods, or the request ends up in the list below.
    const QByteArray sig = QByteArray(method) + (arg.isValid() ? "(int)" : "()");
    if (share->metaObject()->indexOfMethod(sig) >= 0) {
        if (arg.isValid())
            QMetaObject::invokeMethod(share, method, Q_ARG(int, arg.toInt()));
        else
            QMetaObject::invokeMethod(share, method);
        return;
    }
    // Requests are appended in the order they came, with the argument after a blank: page 2 is
    // recorded as "showSharePage 2".
    QStringList asked = share->property("requests").toStringList();
    asked.append(arg.isValid() ? QStringLiteral("%1 %2").arg(QLatin1String(method)).arg(arg.toInt()) : QLatin1String(method));
    share->setProperty("requests", asked);
}
} // namespace

void FYMainViewController::showFamilySharePage()
{
    // Comes first because it creates the container when there is none yet; tellShareContainer
    // drops a request made to a null controller.
    showShareList();
    tellShareContainer(m_shareListController, "showFamilySharePage");
}

void FYMainViewController::showAnonymSharePage()
{
    showShareList();
    tellShareContainer(m_shareListController, "showAnonymSharePage");
}

void FYMainViewController::showSharePage(int page)
{
    // Screens pushed above the home screen are removed without animation so that the share page is
    // not left covered. Asking for the view afterwards runs viewDidLoad if it has not run yet, and
    // that creates the share container the request is sent to.
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(false);
    if (!isViewLoaded())
        view();
    tellShareContainer(m_shareListController, "showSharePage", page);
}

// --- Side bar and relationship list

void FYMainViewController::btnSettingClicked()
{
    // The side bar is toggled inside the block given to tryLogin, so it depends on tryLogin
    // running it. The block holds a guarded pointer and does nothing if the delegate is gone by
    // then. The analytics event below is outside the block and counts each tap, whatever comes of
    // the login.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared()) {
        QPointer<OrvaleFaceAppDelegate> guard(app);
        app->tryLogin(this, QStringLiteral("立即登录，设置我的信息吧"), QStringLiteral("login_icon_meesage"), [guard] {
            if (!guard)
                return;
            if (auto* bar = qobject_cast<OLSideBarController*>(guard->leftSideBar()))
                bar->showHideSidebar();
        });
    }
    OLAnalyticsEvent(QStringLiteral("E1009"));
}

void FYMainViewController::viewSettingTapped() { btnSettingClicked(); }

void FYMainViewController::btnMessageClicked() { btnFamilyListClicked(); }

void FYMainViewController::btnFamilyListClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    // The screen may be destroyed before the block runs, so the block checks this guarded pointer
    // and the navigation controller before it pushes the list. E1011 is recorded after the push
    // and so counts lists opened, not taps.
    QPointer<FYMainViewController> self(this);
    app->tryLogin(this, QStringLiteral("登录后就可以查看你的亲友录了"), QStringLiteral("login_icon_share"), [self] {
        if (!self || !self->navigationController())
            return;
        // Loaded by name each time, not through the storyboard cache.
        UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
        UIViewController* list = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyListVC")) : nullptr;
        if (!OL_SOFT_ASSERT(list))
            return;
        self->navigationController()->pushViewController(list, true);
        OLAnalyticsEvent(QStringLiteral("E1011"));
    });
}

// --- New-content tip

void FYMainViewController::showShareNewBadge()
{
    // A manager that is missing counts as zero unread and zero posts, so the badge can be computed
    // at any stage of the start. The tip is worked out from the counts alone; news of an anonymous
    // post, kept in m_newAnonymPost, raises the anonymous flag but does not enter into the tip.
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    OLAnonyShareManger* anonym = OLFactory::GetInstance()->anonyShareManger();
    const int familyUnread = shares ? shares->countUnreadRealTimeComment() : 0;
    const int anonymUnread = anonym ? anonym->countUnreadRealTimeComment() : 0;
    m_hasNewFamilyShare = familyUnread != 0;
    // The counts of unread comments never clear the news of a post: any feed's event recomputes them.
    m_hasNewAnonymShare = m_newAnonymPost || anonymUnread != 0;
    const int familyShares = shares ? int(shares->getShareListChannel(OLChannelPara::initWithFamily(0)).size()) : 0;
    if (m_imageViewShareTip)
        m_imageViewShareTip->setHidden(OLShareTipHidden(loginStatus(), familyShares, familyUnread, anonymUnread));
}

void FYMainViewController::onShareEvent(const OLNotification&) { showShareNewBadge(); }

void FYMainViewController::onUnReadCountChanged(const OLNotification& n)
{
    // The tip is refreshed for each such event; the notice below needs a comment in the result. A
    // result of another type converts to a null pointer and produces no notice.
    showShareNewBadge();
    // A feed manager names the comment that just arrived as the event's result.
    if (const OLAsyncResult* r = n.object())
        if (const OLCommentPtr comment = r->result().value<OLCommentPtr>())
            doCommentLocalNotificaiton(*comment);
}

void FYMainViewController::doCommentLocalNotificaiton(const OLComment& comment)
{
    // A notice is for an application in the background; otherwise the refreshed tip is the sign of
    // the new comment.
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateBackground)
        return;
    // The comment's post when it is cached; otherwise the comment names its feed itself.
    const OLSharePtr share = comment.share();
    // Chooses the feed's name in the text and travels in userInfo as the type. With role 7 and the
    // content "hello" the notice reads "匿名圈:hello"; with another role it begins with "亲友圈".
    const int role = share ? share->role() : comment.type();
    auto notice = std::make_shared<UILocalNotification>();
    notice->alertBody = QStringLiteral("%1:%2").arg(OLCommentFeedName(role), comment.content());
    notice->alertAction = QStringLiteral("亲友圈评论");
    notice->soundName = QStringLiteral("msgvoice.caf");
    notice->userInfo = {{QStringLiteral("type"), role}};
    UIApplication::sharedApplication()->presentLocalNotificationNow(notice);
}

// --- Messages

void FYMainViewController::onMessageInfoNew(const OLNotification& n)
{
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateBackground)
        return;
    // Without an account manager or settings the user's wish is unknown, and that is treated like
    // a notice switched off.
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    OLAccountSettings* settings = accounts ? accounts->accountSettings() : nullptr;
    if (!settings || !settings->receiveNewMessageNotice())
        return;
    const OLMessageInfoPtr info = n.object() ? n.object()->result().value<OLMessageInfoPtr>() : nullptr;
    if (!info)
        return;
    auto notice = std::make_shared<UILocalNotification>();
    notice->alertBody = OLMessageInfoUI::notificationContent(*info);
    notice->alertAction = QStringLiteral("消息通知");
    notice->soundName = QStringLiteral("msgvoice.caf");
    notice->userInfo = {{QStringLiteral("type"), info->type}, {QStringLiteral("id"), info->friendId}};
    UIApplication::sharedApplication()->presentLocalNotificationNow(notice);
}

void FYMainViewController::eventMessageReceived(const OLNotification& n)
{
    // The opposite of onMessageInfoNew's test: the chime is for an application that is not in the
    // background, the local notice for one that is.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground)
        return;
    const OLAsyncResult* r = n.object();
    const OLMessagePtr message = r ? r->result().value<OLMessagePtr>() : nullptr;
    if (!message || !r->successed())
        return;
    // A person message chimes; a group message only for one of the own groups that is open.
    bool chime = message->role() == 1;
    if (message->role() == 2)
        if (OLGroupManager* groups = OLFactory::GetInstance()->groupManager())
            for (const OLGroupPtr& g : groups->getMyGroupsList())
                chime = chime || (g && g->Id() == message->toId() && g->state() == 1);
    if (chime)
        MsgVoiceManager::getInstance()->playVoice();
}

// --- Calls

void FYMainViewController::makeCall(const QString& callee, bool withVideo)
{
    // Asking for the view runs viewDidLoad, which creates m_calls; a call requested before the
    // home screen was ever shown would otherwise reach a null presenter. doMakeCall relies on the
    // same step.
    if (!isViewLoaded())
        view();
    m_calls->makeCall(callee, withVideo);
}

void FYMainViewController::doMakeCall(const QString& callee, bool withVideo)
{
    if (!isViewLoaded())
        view();
    m_calls->doMakeCall(callee, withVideo);
}

// Does not load the view: before that there can be no call screen, and null is the answer.
UIViewController* FYMainViewController::talkVC() const { return m_calls ? m_calls->talkVC() : nullptr; }

void FYMainViewController::onCallStatusChange(const OLNotification& n) { m_calls->onCallStatusChange(n); }

// --- Login

void FYMainViewController::onLoginStatusChanged(const OLNotification& n)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // A failed change ends the waiting display and leaves portrait, pages and tip as they are. An
    // event that carries no status is ignored altogether.
    if (!e.succeeded) {
        if (app)
            app->hideWaiting(this);
        return;
    }
    if (!e.status)
        return;
    switch (*e.status) {
    case OLLoginStatus::LoggedOut:
        // Allows the start-up prompts to run again for the next login, which may be a different
        // user.
        m_startPromptsRun = false;
        if (app) {
            app->hideWaiting(this);
            if (FYMainViewController* home = app->mainViewController(); home && home->navigationController())
                home->navigationController()->popToRootViewControllerAnimated(false);
        }
        break;
    case OLLoginStatus::LoggingOut:
        // The running load is cancelled before the default picture is set; a portrait arriving
        // late would otherwise replace it after the logout.
        cancelCurrentImageLoad(m_imgViewPortrait);
        m_imgViewPortrait->setImage(UIImage::imageNamed(kDefaultPortrait));
        if (app)
            app->showWaiting(this, QStringLiteral("注销中..."));
        break;
    case OLLoginStatus::LoggedIn: {
        OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        const QString portrait = accounts && accounts->account() ? accounts->account()->portrait() : QString();
        loadImageWithURL(m_imgViewPortrait, QUrl(portrait), UIImage::imageNamed(kDefaultPortrait), 0, nullptr, nullptr);
        if (app)
            app->hideWaiting(this);
        // Signed in on a home screen already shown (through the login prompt): the prompts once the events settle.
        QMetaObject::invokeMethod(this, &FYMainViewController::runStartPromptsOnce, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    // Recomputed after each status that was read, including those the switch does nothing for,
    // because OLShareTipHidden treats a signed-in user without family posts differently from
    // everyone else.
    showShareNewBadge();
}

// --- Start-up prompts

void FYMainViewController::runStartPromptsOnce()
{
    // Screens are presented from the outermost container: a screen already over the home screen hangs there.
    const UIViewController* outer = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    // Both viewDidAppear and a completed login come here, and whichever finds all conditions met
    // runs the prompts. A refused attempt leaves the flag unset, so a later appearance can try
    // again.
    if (m_startPromptsRun || loginStatus() != OLLoginStatus::LoggedIn || !isViewLoaded() || !view()->window()
        || outer->presentedViewController())
        return;
    // Set before anything is presented: when a prompt is closed the home screen may appear again,
    // and viewDidAppear must not start the round a second time.
    m_startPromptsRun = true;
    tryShowCmtOrPrivicy();
}

void FYMainViewController::tryShowCmtOrPrivicy()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const QString userId = accounts && accounts->account() ? accounts->account()->userId() : QString();
    // The unfinished mark is stored per user id, so one user's open recommendation step is not
    // shown to another on the same device. With an empty id the mark is not looked up and the
    // reminder comes next.
    if (!userId.isEmpty() && OLUserDefaults::standardUserDefaults().boolForKey(RecommendVController::unfinishedKey(userId))) {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        UIStoryboardPtr story = app ? app->loginStory() : UIStoryboard::storyboardWithName(QStringLiteral("Login"));
        auto* step = qobject_cast<RecommendVController*>(story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("Recommend")) : nullptr);
        if (OL_SOFT_ASSERT(step)) {
            step->setIsModeled(true);
            presentViewController(step, false);
            // One prompt per round: while the recommendation step is up, the reminder is not asked
            // for. If the step could not be created, control falls through to the reminder
            // instead.
            return;
        }
    }
    tryShowPrivicy();
}

void FYMainViewController::tryShowPrivicy()
{
    OLRemindManagerDelegate* reminders = OLFactory::GetInstance()->remindManager();
    const QString remindId = reminders ? reminders->appRemindId() : QString();
    // An empty id means there is nothing to remind of; a missing reminder manager gives the same
    // empty id.
    if (remindId.isEmpty())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showRemind(this, remindId);
}

// Starts the WeChat sign-in again if the account stored from an earlier login was a WeChat one.
// True means that the sign-in was asked for, not that it succeeded; success arrives later at
// WeiXinLoginSuccessed as a notice.
bool FYMainViewController::AsyncLoginWexin()
{
    OLLoginManager* login = loginManager();
    const OLLoginAccountPtr stored = login ? login->loadLoginAccount() : nullptr;
    if (!stored || stored->loginType() != OLLoginTypeWeChat)
        return false;
    OLLoginOutside::wxAutoLogin();
    return true;
}

// Second half of the WeChat sign-in: the account obtained from WeChat is now used to log in to the
// application's own service.
void FYMainViewController::WeiXinLoginSuccessed(const NSNotification&)
{
    OLLoginManager* login = loginManager();
    const OLLoginAccountPtr account = OLLoginOutside::wxLoginAccount();
    if (!login || !account)
        return;
    OLError error;
    // Covers a login refused at the call itself, with a reason given. The outcome of a login that
    // did start is reported through onLoginStatusChanged.
    if (!login->asyncLogin(account, &error) && !error.isNull())
        handleLoginError(&error);
}

void FYMainViewController::handleLoginError(const OLError* error)
{
    // This one code leads to the alert that asks the user to sign in again; any other error
    // returns without a message.
    if (!error || error->code() != 10000002)
        return;
    auto* alert = new UIAlertView(QStringLiteral("退出登录"), QStringLiteral("用户登录失败，可能密码已修改，请重新登录！"), this,
                                  QString(), {QStringLiteral("退出")});
    // Lets the delegate method below recognise this alert, so that a button of another alert with
    // this screen as its delegate does not log the user out.
    alert->setTag(kTagPasswordAlert);
    alert->show();
}

void FYMainViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // Index 0 is the alert's single button. The third-party session is ended first, then the
    // logout from the service is requested.
    if (alert->tag() == kTagPasswordAlert && index == 0) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->thirdPartyLogout();
        if (OLLoginManager* login = loginManager())
            login->asyncLogout(nullptr);
    }
}
