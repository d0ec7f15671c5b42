/*
 * Drives a panel of scrolling pages and function buttons and routes their presses to other
 * screens. Scrolling moves m_scrollPageIndex, which configPage() turns into texts and
 * doImageAction() into an action, both putting the same questions to the buddy list. Actions
 * handed to tryLogin() run as a block after the login. Sharing goes from the action sheet through
 * startPost() to the composer, comes back in publish(), and cbPublished() then opens the feed
 * page. Events attached in viewDidLoad() keep the visitor flag and the red dot current. loadView()
 * has to create m_panel first, since the other methods work on it directly.
 */
#include "FamilyArrangeViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Login/LoginCommon.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Common/UIViewController+ShareText.h"
#include "RelationshipListStyle.h"
#include "RelationshipListViewController.h"
#include "Manager/OLAccountManager.h"
#include "Utils/OLAnalytics.h"
#include "ui/FamilyArrangeView.h"

#include <cmath>

using namespace RelationshipStyle;

namespace {
// Indexed by button tag, so the order here and in kHighlight must stay that of FunctionTag: tag 4
// is TagAddFamily and picks "FA_AddFamily_Normal".
const char* const kNormal[6] = {"FA_Share_Normal", "FA_Talk_Normal", "FA_Reminder_Normal",
                                "FA_Anonymity_Normal", "FA_AddFamily_Normal", "FA_BindTV_Normal"};
const char* const kHighlight[6] = {"FA_Share_Selected", "FA_Talk_Selected", "FA_Reminder_Selected",
                                   "FA_Anonymity_Selected", "FA_AddFamily_Selected", "FA_BindTV_Selected"};

const QString kShareTitle = QStringLiteral("登录后就可以分享照片和视频给你的亲友啦");
const QString kBindTitle = QStringLiteral("登录后就可以绑定电视，分享照片在电视看啦");
const QString kRemindTitle = QStringLiteral("登录后就可以设置亲情提醒啦");

// True as soon as one buddy passes the test. A missing manager or an empty list gives false, and
// null entries are skipped, so a test can take its reference without checking.
bool anyBuddy(const std::function<bool(const OLBuddy&)>& test)
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!buddies)
        return false;
    const QList<OLBuddyPtr>& list = buddies->buddyList();
    return std::any_of(list.begin(), list.end(), [&test](const OLBuddyPtr& b) { return b && test(*b); });
}

// A picture's band from 7 % to 93 % of its height, in pixels at its scale.
UIImage cutBand(const UIImage& image)
{
    const QPixmap& full = image.pixmap();
    // A picture without pixels has nothing to cut and goes back as it came.
    if (full.isNull())
        return image;
    // Each edge is rounded by itself and the height is their difference, so the band ends exactly
    // on the rounded bottom edge: a height of 1001 gives 70 and 931, hence 861 rows.
    const int top = int(std::lround(full.height() * kPanelPictureCutTop));
    const int bottom = int(std::lround(full.height() * kPanelPictureCutBottom));
    return UIImage(full.copy(0, top, full.width(), bottom - top), image.scale());
}
} // namespace

// Takes the panel out of the notification centre so that no notification reaches it after it is
// destroyed.
FamilyArrangeViewController::~FamilyArrangeViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void FamilyArrangeViewController::loadView()
{
    // The panel starts at full screen size; m_panel is kept beside the base class's view to reach
    // the panel's own parts without a cast.
    m_panel = new FamilyArrangeView(UIScreen::mainScreen()->bounds());
    setView(m_panel);
}

void FamilyArrangeViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    m_scrollPageIndex = 0;
    m_panel->scrollView()->setDelegate(this);
    m_panel->btnAction()->setBackgroundImage(UIImage::imageNamed(QStringLiteral("FA_Action_Normal")), UIControlStateNormal);
    m_panel->btnAction()->setBackgroundImage(UIImage::imageNamed(QStringLiteral("FA_Action_Highlight")), UIControlStateHighlighted);
    m_panel->btnAction()->addTarget(this, &FamilyArrangeViewController::doImageAction, UIControlEventTouchUpInside);
    for (int tag = 0; tag < 6; ++tag) {
        UIButton* b = m_panel->functionButton(tag);
        m_panel->functionImage(tag)->setImage(UIImage::imageNamed(QLatin1String(kNormal[tag])));
        // One handler serves the six buttons and reads the tag from the control it receives, so
        // the loop variable need not be captured.
        b->addTarget(this, [this](UIControl* c) { functionDown(static_cast<UIButton*>(c)); }, UIControlEventTouchDown);
        b->addTarget(this, [this](UIControl* c) { functionUp(static_cast<UIButton*>(c), true); }, UIControlEventTouchUpInside);
        // A touch that leaves the button or is cancelled must restore the normal look too, but
        // passes false so that the function does not run.
        b->addTarget(this, [this](UIControl* c) { functionUp(static_cast<UIButton*>(c), false); },
                     UIControlEventTouchUpOutside | UIControlEventTouchCancel);
    }
    loadImages();
    // Sets the flag for the state at load time; from then on onLoginStatusChanged() maintains it.
    m_panel->imgViewVisitor()->setHidden(loggedIn());
    if (OLLoginManager* login = OLFactory::GetInstance()->loginManager())
        login->eventLoginStatuschanged().attachEvent(this, &FamilyArrangeViewController::onLoginStatusChanged);
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        buddies->eventBuddyListUpdate().attachEvent(this, &FamilyArrangeViewController::OnEventBuddyLsChanged);
}

// Pictures are numbered from 1 while m_scrollPageIndex counts from 0, so pageImage(3) belongs to
// index 2. Only the first two pictures are cut on short screens.
void FamilyArrangeViewController::loadImages()
{
    m_panel->pageImage(3)->setImage(UIImage::imageNamed(QStringLiteral("FA_Page_Thrid")));
    m_panel->pageImage(4)->setImage(UIImage::imageNamed(QStringLiteral("FA_Page_Fourth")));
    const UIImage first = UIImage::imageNamed(QStringLiteral("FA_Page_First_Right"));
    const UIImage second = UIImage::imageNamed(QStringLiteral("FA_Page_Second_Left"));
    // A screen exactly kPanelShortScreen high counts as tall, in line with layoutForScreen(),
    // which shrinks the panel only below that height.
    const bool tall = UIScreen::mainScreen()->bounds().height() >= kPanelShortScreen;
    m_panel->pageImage(1)->setImage(tall ? first : cutBand(first));
    m_panel->pageImage(2)->setImage(tall ? second : cutBand(second));
}

void FamilyArrangeViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // Each panel places its pages once, on its first appearance.
    if (!m_pagesPlaced) {
        m_pagesPlaced = true;
        // Pending layout is settled first so that placePages() finds current frames, and the
        // scaling comes after the pages have been placed.
        m_panel->layoutIfNeeded();
        m_panel->placePages();
        layoutForScreen();
    }
    // Relatives or televisions may have changed while another screen was showing, so texts and red
    // dot are worked out again at each appearance, not just the first.
    configPage();
    updateAddFamilyReddot();
}

// Sorts the screen height into three bands: above kPanelTallScreen the tall factor applies, below
// kPanelShortScreen the short one, and between them, both limits included, the panel keeps its own
// scale. The closing layout pass applies the new scale at once.
void FamilyArrangeViewController::layoutForScreen()
{
    const CGFloat h = UIScreen::mainScreen()->bounds().height();
    if (h > kPanelTallScreen)
        m_panel->setScale(kPanelTallFactor, panelTipFontTall(), panelActionFont());
    else if (h < kPanelShortScreen)
        m_panel->setScale(kPanelShortFactor, panelTipFontShort(), panelActionFontShort());
    m_panel->layoutIfNeeded();
}

// A missing login manager counts as logged out.
bool FamilyArrangeViewController::loggedIn() const
{
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    return login && login->currentLoginStatus() == OLLoginStatus::LoggedIn;
}

// Looks for RelationRelative alone, so a buddy of another relation type does not turn the second
// page from adding to sharing.
bool FamilyArrangeViewController::hasConfirmedBuddy() const
{
    return anyBuddy([](const OLBuddy& b) { return b.relationType() == OLBuddy::RelationRelative; });
}

bool FamilyArrangeViewController::hasBoundTV() const
{
    return anyBuddy([](const OLBuddy& b) { return b.relationType() == OLBuddy::RelationTV; });
}

// Chooses the texts for the current page. Its cases and tests must match those of doImageAction(),
// or the button would promise one thing and do another. For example, index 2 with a bound
// television reads "视频通话" there and opens the relation list here in doImageAction().
void FamilyArrangeViewController::configPage()
{
    QString title, tip;
    switch (m_scrollPageIndex) {
    case 0:
        title = QStringLiteral("立即参加");
        tip = QStringLiteral("登录即送100元滴滴打车大礼包~");
        break;
    case 1:
        if (hasConfirmedBuddy()) {
            title = QStringLiteral("现在分享");
            tip = QStringLiteral("分享你的照片视频给亲友们看吧~");
        } else {
            title = QStringLiteral("现在添加");
            tip = QStringLiteral("添加亲友给他们分享照片视频吧~");
        }
        break;
    case 2:
        if (hasBoundTV()) {
            title = QStringLiteral("视频通话");
            tip = QStringLiteral("现在就和亲友们视频聊聊天吧~");
        } else {
            title = QStringLiteral("绑定电视");
            tip = QStringLiteral("绑定电视与亲友们视频聊聊天吧~");
        }
        break;
    default:
        title = QStringLiteral("现在设置");
        tip = QStringLiteral("重要日子不要忘记与父母联系~");
        break;
    }
    m_panel->btnAction()->setTitle(title, UIControlStateNormal);
    m_panel->lblImageTip()->setText(tip);
}

void FamilyArrangeViewController::updateAddFamilyReddot()
{
    // This test is wider than hasConfirmedBuddy(): a buddy that is neither a television nor
    // RelationRelative already hides the dot, although the second page still offers to add
    // someone. A list holding just televisions leaves the dot showing.
    const bool shown = loggedIn() && !anyBuddy([](const OLBuddy& b) { return !b.isTV(); });
    m_panel->imgViewAddFailyReddot()->setHidden(!shown);
}

// --- Scrolling

void FamilyArrangeViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    const CGFloat width = scrollView->bounds().width();
    // Before the first layout the width can be zero, which would make the division below
    // meaningless.
    if (width <= 0)
        return;
    // The page changes when its left edge is reached: at width 320, offset 639 is still page 1 and
    // 640 is page 2. The clamp absorbs the bounce past either end, where offset -10 would give -1.
    const int page = std::clamp(int(std::floor(scrollView->contentOffset().x() / width)), 0, 3);
    m_panel->pageControl()->setCurrentPage(page);
    // Only the index and the page dots follow the finger; the texts wait for configPage() when the
    // scrolling ends.
    m_scrollPageIndex = page;
}

void FamilyArrangeViewController::scrollViewDidEndDecelerating(UIScrollView*) { configPage(); }

// Covers scrolling started by code with animation, which ends without a drag or a deceleration.
void FamilyArrangeViewController::scrollViewDidEndScrollingAnimation(UIScrollView*) { configPage(); }

void FamilyArrangeViewController::scrollViewDidEndDragging(UIScrollView*, bool decelerate)
{
    // With deceleration still to come, scrollViewDidEndDecelerating() does this later, on the page
    // where the scroll view really stops.
    if (!decelerate)
        configPage();
}

// --- Actions

void FamilyArrangeViewController::tryLogin(UIViewController* caller, const QString& title, const QString& icon,
                                           std::function<void()> block)
{
    // Without the app object there is no prompt, and the block is dropped.
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    // The login can take as long as the user likes, and the blocks passed in capture a plain this.
    // The guarded pointer is tested before the block runs, so a panel destroyed meanwhile is not
    // touched.
    QPointer<FamilyArrangeViewController> self(this);
    app->tryLogin(caller ? caller : this, title, icon, [self, block] {
        if (self && block)
            block();
    });
}

// Tests the buddy list again at the moment of the press instead of relying on the button's text,
// which dates from the last configPage().
void FamilyArrangeViewController::doImageAction()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    switch (m_scrollPageIndex) {
    case 0:
        if (app)
            app->showChildrenPresentation(this);
        break;
    case 1:
        if (!hasConfirmedBuddy())
            tryLogin(this, QStringLiteral("登录后就可以添加亲友，和亲友视频通话啦"), QStringLiteral("Visitor_Talk"), [this] {
                // The app object is fetched again because this block may run long after the press
                // that created it.
                if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
                    a->showAddRelatives(this);
                // Counted inside the block, so a press that ends at the login prompt is not
                // recorded.
                OLAnalyticsEvent(QStringLiteral("E1014"));
            });
        else
            tryLogin(this, kShareTitle, QStringLiteral("login_icon_share"), [this] { showShareActionSheet(); });
        break;
    case 2:
        if (hasBoundTV())
            showRelationList();
        else
            tryLogin(this, kBindTitle, QStringLiteral("Visitor_Bind_TV"), [this] {
                if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
                    a->showAddRelativesBindTV(this);
            });
        break;
    default:
        showRemindList();
        break;
    }
}

// Gives label and picture their pressed look; functionUp() undoes both, whichever way the touch
// ends.
void FamilyArrangeViewController::functionDown(UIButton* button)
{
    const int tag = int(button->tag());
    m_panel->functionLabel(tag)->setTextColor(panelLabelPressed());
    m_panel->functionImage(tag)->setImage(UIImage::imageNamed(QLatin1String(kHighlight[tag])));
}

void FamilyArrangeViewController::functionUp(UIButton* button, bool inside)
{
    const int tag = int(button->tag());
    m_panel->functionLabel(tag)->setTextColor(panelLabel());
    m_panel->functionImage(tag)->setImage(UIImage::imageNamed(QLatin1String(kNormal[tag])));
    // The normal look is back before the function runs, so a screen opened by it does not leave
    // the button highlighted behind it.
    if (inside)
        runFunction(tag);
}

void FamilyArrangeViewController::runFunction(int tag)
{
    switch (tag) {
    case TagShare:
        tryLogin(this, kShareTitle, QStringLiteral("login_icon_share"), [this] { showShareActionSheet(); });
        break;
    case TagTalk:
        tryLogin(this, QStringLiteral("登录后和亲友视频通话啦"), QStringLiteral("Visitor_Talk"), [this] { showRelationList(); });
        break;
    case TagRemind:
        // No tryLogin() here, because showRemindList() asks for the login itself and is also
        // reached from the last page's action button.
        showRemindList();
        break;
    case TagAnonymity:
        // The anonymous page opens without asking for a login.
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && app->mainViewController())
            app->mainViewController()->showAnonymSharePage();
        break;
    case TagAddFamily:
        tryLogin(this, kShareTitle, QStringLiteral("Visitor_Share"), [this] {
            if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
                a->showAddRelatives(this);
        });
        break;
    case TagBindTV:
        tryLogin(this, kBindTitle, QStringLiteral("Visitor_Bind_TV"), [this] {
            if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
                a->showAddRelativesBindTV(this);
        });
        break;
    default:
        break;
    }
}

void FamilyArrangeViewController::showRelationList()
{
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
    auto* list = story ? qobject_cast<RelationshipListViewController*>(
                             story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")))
                       : nullptr;
    // A wrong or missing board is reported by the soft assertion; a panel outside a navigation
    // stack has nowhere to push and simply returns.
    if (!OL_SOFT_ASSERT(list) || !navigationController())
        return;
    const OLAccountPtr account = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    // User, name and tip are set before the push so that the list has them when it appears.
    // Without an own account the user ID is empty.
    list->setUserID(account ? account->userId() : QString());
    list->setUserDisplayName(QStringLiteral("我"));
    list->setShowNoFamilyTip(true);
    navigationController()->pushViewController(list, true);
    OLAnalyticsEvent(QStringLiteral("E1011"));
}

// Both the prompt and the reminder list belong to the home screen. If there is no home screen,
// tryLogin() puts the prompt over this panel, and the list goes onto this panel's own navigation
// stack.
void FamilyArrangeViewController::showRemindList()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // The prompt shows over the home screen.
    UIViewController* home = app ? app->mainViewController() : nullptr;
    tryLogin(home, kRemindTitle, QStringLiteral("Visitor_Reminder"), [this] {
        OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared();
        UIStoryboardPtr story = a ? a->remindStory() : UIStoryboard::storyboardWithName(QStringLiteral("Remind"));
        UIViewController* list = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("RemindList")) : nullptr;
        UINavigationController* nav = a && a->mainViewController() ? a->mainViewController()->navigationController() : navigationController();
        if (list && nav)
            nav->pushViewController(list, true);
    });
}

// The titles listed here are compared word for word in actionSheetClickedButtonAtIndex(), so a
// changed title has to be changed in both places.
void FamilyArrangeViewController::showShareActionSheet()
{
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("视频"), QStringLiteral("选择图片"), QStringLiteral("拍摄图片")});
    sheet->showInView(view());
}

void FamilyArrangeViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // Cancel is sorted out by index, the other buttons by title, so reordering them in the sheet
    // does not affect what they do.
    if (index == sheet->cancelButtonIndex())
        return;
    const QString title = sheet->buttonTitleAtIndex(index);
    if (title == QStringLiteral("视频"))
        startPost(QStringLiteral("video"));
    else if (title == QStringLiteral("选择图片"))
        startPost(QStringLiteral("pictures"));
    else if (title == QStringLiteral("拍摄图片"))
        startPost(QStringLiteral("camera"));
}

// Modes other than "video" and "pictures" open the camera.
void FamilyArrangeViewController::startPost(const QString& mode)
{
    // The panel receives what the composer makes of the clip, the pictures or the photo.
    auto param = std::make_shared<ShareTextViewParam>();
    // Being the delegate is what brings the finished post back to publish(); it must be set before
    // the composer starts.
    param->delegate = this;
    if (mode == QStringLiteral("video"))
        ShareText::doNewVideo(this, param);
    else if (mode == QStringLiteral("pictures"))
        ShareText::doNewPicture(this, param);
    else
        ShareText::doNewCamera(this, param);
}

void FamilyArrangeViewController::publish(int kind, const ShareTextDataObject* data)
{
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    // Missing data, a missing share manager or another kind ends here, so the code below may treat
    // whatever is not kind 2 as a video.
    if (!data || !shares || (kind != 2 && kind != 3))
        return;
    const OLAsyncCallback done(this, &FamilyArrangeViewController::cbPublished);
    // Both calls only start the work and return; the outcome arrives in cbPublished(), whichever
    // kind was sent.
    if (kind == 2)
        shares->asyncAddSharePictures(0, data->msgContent, data->pictures, int(data->pictureSize.width()),
                                      int(data->pictureSize.height()), false, false, done);
    else
        shares->asyncAddShareVideo(data->msgContent, data->videoFile, data->videoLength, int(data->videoPixelSize.width()),
                                   int(data->videoPixelSize.height()), data->videoFirstFrameFile, false, done);
}

void FamilyArrangeViewController::cbPublished(const OLAsyncResult& result)
{
    const OLAddingShareResultPtr adding = result.result().value<OLAddingShareResultPtr>();
    // A failed call, a result of another type or a state other than 2 leaves the user on the panel
    // without moving to the feed.
    if (!result.successed() || !adding || adding->state != 2)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && app->mainViewController())
        app->mainViewController()->showSharePage(0);
}

// --- Events

void FamilyArrangeViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // The event may report a failure or carry no status; the flag then keeps what it last showed.
    if (e.succeeded && e.status)
        m_panel->imgViewVisitor()->setHidden(*e.status == OLLoginStatus::LoggedIn);
}

void FamilyArrangeViewController::OnEventBuddyLsChanged(const OLNotification& n)
{
    // An update without a result object, or with a failed one, says nothing reliable about the
    // list, so the dot stays as it is.
    if (n.object() && n.object()->successed())
        updateAddFamilyReddot();
}
