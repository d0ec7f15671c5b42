/*
 * Builds the account menu as two static sections, a header with the portrait and a list of tagged
 * rows, and keeps both in step with the signed-in account. viewDidLoad creates the views once,
 * fills them through showAccount and showMemberPoints and then attaches the notification handlers,
 * which run the same two functions again. A tap is resolved by the cell's tag: the switch picks
 * the destination by it, and kRows supplies the analytics event for most rows. Destinations open
 * over the home screen, not inside the side bar. The invitation takes a detour through an action
 * sheet, whose button index picks the text and scene of the WeChat message.
 */
#include "SetTvmAccountVController.h"

#include "Base/OLFactory.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"
#include "outside/OutsideClients.h"

#include <QDateTime>

namespace {

constexpr CGFloat kHeaderHeight = SettingStyle::kSideBarHeaderHeight;
constexpr CGFloat kMenuInset = SettingStyle::kSideBarMenuInset;
constexpr qint64 kFirstDaySeconds = 86399;

// Holds plain pointers to string literals, so the table needs no cleanup; viewDidLoad converts the
// title as UTF-8 and the icon name as Latin-1.
struct MenuRow {
    SetTvmAccountVController::Tag tag;
    const char* title;
    const char* icon;
    const char* event; // null: none
};

// The order here is the order on screen, not that of the tag numbers. The member points row is
// missing on purpose of its changing title: viewDidLoad builds it separately and puts it first.
const MenuRow kRows[] = {
    {SetTvmAccountVController::kUserInfo, "个人资料", "menu_userinfo", "E1131"},
    {SetTvmAccountVController::kOwnFeed, "我的动态", "menu_feed", "E1138"},
    {SetTvmAccountVController::kMessageBoard, "留言板", "menu_board", "E1139"},
    {SetTvmAccountVController::kAnonymous, "我的匿名", "menu_anonymous", nullptr},
    {SetTvmAccountVController::kGroups, "我的群组", "menu_groups", nullptr},
    {SetTvmAccountVController::kFamilyList, "我的亲友", "menu_family", nullptr},
    {SetTvmAccountVController::kTelevisions, "绑定电视", "menu_tv", "E1165"},
    {SetTvmAccountVController::kAccountSettings, "设置", "menu_settings", "E1150"},
    {SetTvmAccountVController::kInvite, "邀请微信好友", "menu_invite", "E1171"},
    {SetTvmAccountVController::kAbout, "关于托维玛", "menu_about", "E1175"},
};

// Gives null for a tag outside the table, kMemberPoints among them, so a caller has to check the
// result unless its tag is known to be listed.
const MenuRow* rowOf(NSInteger tag)
{
    for (const MenuRow& r : kRows)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

// A missing storyboard gives null instead of a page; pushOnHome accepts that, so the callers pass
// the result on unchecked.
UIViewController* scene(const UIStoryboardPtr& board, const char* id)
{
    return board ? board->instantiateViewControllerWithIdentifier(QLatin1String(id)) : nullptr;
}

// Falls back to an empty string while there is no factory or configuration; the invitation then
// goes out with nothing after its last colon.
QString inviteAddress()
{
    OLConfigManager* config = OLFactory::GetInstance() ? OLFactory::GetInstance()->configManager() : nullptr;
    return config ? config->serverConfig().smsInviteUrl() : QString();
}

// FORMAT needs a %1, which takes the download address. The scene number decides where WeChat posts
// the text: 1 is the Moments timeline, 0 a chat.
void sendInvitation(const QString& format, int sceneNumber)
{
    SendMessageToWXReq req;
    req.bText = true;
    req.text = format.arg(inviteAddress());
    req.scene = sceneNumber;
    WXApi::sendReq(req);
}

} // namespace

// --- the row

SetTvmMenuCell::SetTvmMenuCell(NSInteger tag, const QString& title, const QString& icon)
    : UITableViewCell(UITableViewCellStyleDefault, QString())
{
    setTag(tag);
    using namespace SettingStyle;
    setFrame(CGRect(0, 0, kMenuRowWidth, kMenuRowHeight));
    const CGRect iconFrame(kMenuIconLeft, (kMenuRowHeight - kMenuIconSize) / 2, kMenuIconSize, kMenuIconSize);
    auto* nor = new UIImageView(iconFrame);
    // The tags 10, 11 and 2 are the only link to awakeFromNib, which finds the three views by
    // them.
    nor->setTag(10);
    nor->setImage(UIImage::imageNamed(icon));
    auto* touch = new UIImageView(iconFrame);
    touch->setTag(11);
    // The pressed picture is named after the plain one: "menu_feed" goes with "menu_feed_h".
    touch->setImage(UIImage::imageNamed(icon + QStringLiteral("_h")));
    auto* label = new UILabel(CGRect(kMenuTitleLeft, 0, kMenuTitleWidth, kMenuRowHeight));
    label->setTag(2);
    label->setText(title);
    label->setTextColor(SettingStyle::menuTitle());
    contentView()->addSubview(nor);
    contentView()->addSubview(touch);
    contentView()->addSubview(label);
    // No nib is loaded for this cell, so the call is made by hand. It has to follow the addSubview
    // calls, because it looks the views up inside the content view.
    awakeFromNib();
}

void SetTvmMenuCell::awakeFromNib()
{
    m_imgNor = qobject_cast<UIImageView*>(contentView()->viewWithTag(10));
    m_imgTouch = qobject_cast<UIImageView*>(contentView()->viewWithTag(11));
    m_lbTitle = qobject_cast<UILabel*>(contentView()->viewWithTag(2));
    if (m_lbTitle)
        m_lbTitle->setHighlightedTextColor(SettingStyle::menuTitlePressed());
    auto* selected = new UIView(CGRectZero);
    selected->setBackgroundColor(UIColor::blackColor());
    setSelectedBackgroundView(selected);
    setBackgroundColor(OLPalette::clear());
    // Sets the resting state at once: both icons share one frame, and without this call the
    // pressed one would lie over the plain one until the first touch.
    setHighlighted(false, false);
}

// Swaps the two icons and the title's font. The pressed colour is given to the label in advance,
// but a label has no second font, so that is changed here on every call.
void SetTvmMenuCell::setHighlighted(bool highlighted, bool animated)
{
    UITableViewCell::setHighlighted(highlighted, animated);
    if (m_imgTouch)
        m_imgTouch->setHidden(!highlighted);
    if (m_imgNor)
        m_imgNor->setHidden(highlighted);
    if (m_lbTitle)
        m_lbTitle->setFont(highlighted ? SettingStyle::menuTitlePressedFont() : SettingStyle::menuTitleFont());
}

// --- the menu

bool SetTvmAccountVController::isFirstDay(qint64 registerTimeMs, qint64 nowSeconds)
{
    // The smallest qint64 stands for an account without a registration time, which gets no marker.
    if (registerTimeMs == std::numeric_limits<qint64>::min())
        return false;
    // The division drops the milliseconds. A registration at 1,000,999 ms counts as second 1,000,
    // so the marker shows up to second 87,399 and is gone at 87,400. A clock that runs behind the
    // registration gives a negative difference, which also counts as the first day.
    return nowSeconds - registerTimeMs / 1000 <= kFirstDaySeconds;
}

SetTvmAccountVController::SetTvmAccountVController() : SettingStaticTableController(UITableViewStylePlain) {}

void SetTvmAccountVController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    const CGFloat w = view()->frame().width();
    // The header: the portrait blurred behind a dark mask, the round portrait and the name.
    auto* header = OLSettingRow(1, QString(), new UIView(CGRectZero), kHeaderHeight);
    // This only removes the visual selection; the tap handler separately turns the header away by
    // its tag 1.
    header->setSelectionStyle(UITableViewCellSelectionStyleNone);
    header->textLabel()->setHidden(true);
    // No accessory: the content, and with it the header's picture, spans the whole row.
    header->setAccessoryView(nullptr);
    m_headBgView = new UIView(CGRect(0, 0, w + 2, kHeaderHeight));
    // An aspect-fill picture can be larger than its frame, so the container cuts off what would
    // spill into the rows below.
    m_headBgView->setClipsToBounds(true);
    // Picture and mask span the whole header: the side bar shows as much of it as its width allows.
    m_headerimagebg = new UIImageView(CGRect(0, 0, w + 2, kHeaderHeight));
    m_headerimagebg->setContentMode(UIViewContentModeScaleAspectFill);
    m_headerimagebg->setHidden(true);
    m_headerimageMask = new UIView(CGRect(0, 0, w + 2, kHeaderHeight));
    m_headerimageMask->setBackgroundColor(SettingStyle::sideBarHeaderMask());
    // The mask is added after the picture and therefore lies over it; the portrait and name go on
    // top of both.
    m_headBgView->addSubview(m_headerimagebg);
    m_headBgView->addSubview(m_headerimageMask);
    header->contentView()->addSubview(m_headBgView);
    m_portraitView = new UIImageView(CGRect(30, 50, 80, 80));
    header->contentView()->addSubview(m_portraitView);
    // Starting at 30, the label ends at w - kMenuInset - 10, which keeps a long name clear of the
    // inset at the right.
    m_lbName = new UILabel(CGRect(30, 140, w - kMenuInset - 40, 30));
    m_lbName->setTextColor(UIColor::whiteColor());
    m_lbName->setFont(OLType::font(OLType::kHeadline));
    header->contentView()->addSubview(m_lbName);
    // A 10-point square with a corner radius of 5 makes a round dot. It stays hidden until
    // cbNewVersion reports a result.
    m_btnNewVersion = new UIImageView(CGRect(w - kMenuInset - 30 - 10, 30, 10, 10));
    m_btnNewVersion->setBackgroundColor(OLPalette::destructive());
    m_btnNewVersion->layer()->setCornerRadius(5);
    m_btnNewVersion->setHidden(true);
    header->contentView()->addSubview(m_btnNewVersion);

    // Created with an empty title; the label is kept because showMemberPoints writes the score
    // into it.
    auto* points = new SetTvmMenuCell(kMemberPoints, QString(), QStringLiteral("menu_points"));
    m_lbMemberPoints = points->lbTitle();
    m_redHot = new UIImageView(CGRect(200, 20, 10, 10));
    m_redHot->setBackgroundColor(OLPalette::destructive());
    m_redHot->layer()->setCornerRadius(5);
    m_redHot->setHidden(true);
    points->contentView()->addSubview(m_redHot);

    QList<UITableViewCell*> rows{points};
    for (const MenuRow& r : kRows)
        rows.append(new SetTvmMenuCell(r.tag, QString::fromUtf8(r.title), QString::fromLatin1(r.icon)));
    // Section 0 holds just the header and section 1 the menu, with the member points at row 0 and
    // kRows from row 1 on.
    setRows({{{}, {}, {header}}, {{}, {}, rows}});
    tableView()->setSeparatorColor(OLPalette::clear());
    tableView()->setBackgroundColor(OLPalette::sideBarBackground());
    view()->setBackgroundColor(OLPalette::sideBarBackground());
    // showAccount and showMemberPoints use the labels and image views without null checks, so they
    // can run only after everything above has been created. The same holds for the handlers
    // attached next.
    showAccount();
    showMemberPoints();
    OLSettingAttach(this, OLEventLoginStatusChanged, &SetTvmAccountVController::onLoginStatusChanged);
    OLSettingAttach(this, OLEventAccountInfoChanged, &SetTvmAccountVController::onAccountInfoChanged);
    OLSettingAttach(this, OLEventMemberPointsListUpdate, &SetTvmAccountVController::onMemberPointsListUpdate);
    tableView()->reloadData();
}

void SetTvmAccountVController::viewWillAppear(bool animated)
{
    SettingStaticTableController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1016左侧个人账号页面"));
    // The marker depends on the clock and no notification announces the end of the first day, so
    // it is worked out again at each appearance.
    showMemberPoints();
}

void SetTvmAccountVController::viewWillDisappear(bool animated)
{
    SettingStaticTableController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1016左侧个人账号页面"));
}

void SetTvmAccountVController::showAccount()
{
    const OLAccountPtr account = OLSettingAccount();
    // Without an account the name is cleared, so a logout leaves no old name behind.
    m_lbName->setText(account ? account->name() : QString());
    const QString portrait = account ? account->portrait() : QString();
    OLSettingShowPortrait(m_portraitView, portrait, -1);
    // The blurred copy follows the account: an account without a portrait (a new one after a logout) keeps
    // nothing of the previous one's, nor a load of it still under way.
    cancelCurrentImageLoad(m_headerimagebg);
    m_headerimagebg->setImage(UIImage());
    m_headerimagebg->setHidden(portrait.isEmpty());
    if (portrait.isEmpty())
        return;
    // Only these two prefixes, in lower case, lead to a network load with a placeholder; any other
    // value is read as the path of a local file.
    if (portrait.startsWith(QLatin1String("http:")) || portrait.startsWith(QLatin1String("https:")))
        loadImageWithURL(m_headerimagebg, QUrl(portrait), UIImage::imageNamed(QStringLiteral("DefaultPortrait")), 0, nullptr, nullptr);
    else
        m_headerimagebg->setImage(UIImage::imageWithContentsOfFile(portrait));
}

// Shows 0 points while there is no manager; a total of 120 gives "我的积分(120)". The marker needs an
// account that is still in its first day.
void SetTvmAccountVController::showMemberPoints()
{
    OLMemberPointsManager* points = OLFactory::GetInstance() ? OLFactory::GetInstance()->memberPointsManager() : nullptr;
    m_lbMemberPoints->setText(QStringLiteral("我的积分(%1)").arg(points ? points->totalScore() : 0));
    const OLAccountPtr account = OLSettingAccount();
    m_redHot->setHidden(!account || !isFirstDay(account->registerTime(), QDateTime::currentSecsSinceEpoch()));
}

// A failed update is ignored, and the name and portrait already shown stay.
void SetTvmAccountVController::onAccountInfoChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        showAccount();
}

void SetTvmAccountVController::onLoginStatusChanged(const OLNotification& n)
{
    const std::optional<OLLoginStatus> status = OLSettingFollowLogout(this, n);
    // An empty optional equals neither value, so a notification without a status, or with one in
    // between, redraws nothing.
    if (status == OLLoginStatus::LoggedIn || status == OLLoginStatus::LoggedOut) {
        showAccount();
        showMemberPoints();
    }
}

void SetTvmAccountVController::onMemberPointsListUpdate(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        showMemberPoints();
}

// A failed check, or one without a valid result, leaves the dot as it is instead of hiding it.
void SetTvmAccountVController::cbNewVersion(const OLAsyncResult& result)
{
    if (result.successed() && result.result().isValid())
        m_btnNewVersion->setHidden(false);
}

// Acts only on an open bar, so calling it again, or without a delegate, changes nothing.
void SetTvmAccountVController::closeSideBar()
{
    if (OrvaleFaceAppDelegate* app = OLSettingDelegate())
        if (auto* bar = qobject_cast<OLSideBarController*>(app->leftSideBar()); bar && bar->isOpen())
            bar->showHideSidebar();
}

// Takes over PAGE: it is either pushed or deleted here, so the caller must not use it afterwards.
// Null is allowed and does nothing.
void SetTvmAccountVController::pushOnHome(UIViewController* page)
{
    OrvaleFaceAppDelegate* app = OLSettingDelegate();
    FYMainViewController* home = app ? app->mainViewController() : nullptr;
    if (page && home && home->navigationController())
        home->navigationController()->pushViewController(page, true);
    else
        delete page;
}

void SetTvmAccountVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    const UITableViewCell* cell = staticCellAt(indexPath);
    if (!cell || cell->tag() == 1)
        return; // the header
    const NSInteger tag = cell->tag();
    OrvaleFaceAppDelegate* app = OLSettingDelegate();
    FYMainViewController* home = app ? app->mainViewController() : nullptr;
    const MenuRow* row = rowOf(tag);
    const OLAccountPtr account = OLSettingAccount();
    const QString ownId = account ? account->userId() : QString();
    // The branches close the side bar before they open a page, and close it even when there is no
    // home screen to open one on; kInvite is the exception.
    switch (tag) {
    case kUserInfo:
    case kAccountSettings:
    case kFamilyList:
    case kTelevisions:
    case kAbout: {
        UIViewController* page = nullptr;
        if (tag == kUserInfo)
            page = scene(app ? app->settingTVMStory() : nullptr, "UserInfo");
        else if (tag == kAccountSettings)
            page = scene(app ? app->meStory() : nullptr, "MeSet");
        else if (tag == kFamilyList)
            page = scene(UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList")), "FamilyListVC");
        else if (tag == kTelevisions)
            page = scene(app ? app->settingTVMStory() : nullptr, "BindList");
        else
            page = scene(app ? app->settingTVMStory() : nullptr, "SetAbout");
        if (row && row->event)
            OLAnalyticsEvent(QString::fromLatin1(row->event));
        closeSideBar();
        pushOnHome(page);
        break;
    }
    case kOwnFeed:
    case kMessageBoard:
        closeSideBar();
        if (app && home) {
            if (tag == kOwnFeed)
                app->showShare(home, ownId, nullptr);
            else
                app->showMessageBoard(home, ownId);
        }
        // ROW is used unchecked here: both tags of this branch are in kRows with an event, and
        // have to stay there.
        OLAnalyticsEvent(QString::fromLatin1(row->event));
        break;
    // These three rows log no event: two have a null one in kRows and the member points are not in
    // the table.
    case kAnonymous:
    case kMemberPoints:
    case kGroups:
        closeSideBar();
        if (app && home) {
            if (tag == kAnonymous)
                app->showShare(home, ownId, nullptr, 7);
            else if (tag == kMemberPoints)
                app->showMemberPoints(home);
            else
                app->showGroupMine(home);
        }
        break;
    case kInvite:
        shareWithWeiBo();
        OLAnalyticsEvent(QStringLiteral("E1171"));
        break;
    default:
        closeSideBar();
        break;
    }
}

// The order of the two titles fixes the indices that actionSheetClickedButtonAtIndex receives, so
// both places have to change together.
void SetTvmAccountVController::shareWithWeiBo()
{
    OrvaleFaceAppDelegate* app = OLSettingDelegate();
    FYMainViewController* home = app ? app->mainViewController() : nullptr;
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("分享到微信朋友圈"), QStringLiteral("分享给微信好友")});
    sheet->showInView(home ? home->view() : view());
}

void SetTvmAccountVController::actionSheetClickedButtonAtIndex(UIActionSheet*, NSInteger index)
{
    // Index and scene number run opposite ways: button 0 posts to the timeline with scene 1,
    // button 1 to a chat with scene 0.
    if (index == 0) {
        OLAnalyticsEvent(QStringLiteral("E1172"));
        sendInvitation(QStringLiteral("我在托维玛上找到了好多亲友，一起建关系，分享视频与图片，快来试试吧~【塔弗林·托维玛】，发现我们的亲友就在身边。下载地址：%1"), 1);
    } else if (index == 1) {
        OLAnalyticsEvent(QStringLiteral("E1173"));
        sendInvitation(QStringLiteral("我们好多亲友都在托维玛上，你也来吧~【塔弗林·托维玛】，发现我们的亲友就在身边。下载地址：%1"), 0);
    } else {
        // Every other index, such as that of the cancel button, sends nothing and is only counted.
        OLAnalyticsEvent(QStringLiteral("E1174"));
    }
}
