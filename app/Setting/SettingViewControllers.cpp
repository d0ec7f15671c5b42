/*
 * Builds and drives four static table pages: the settings page, the Me page, a menu of links and
 * the new-message reminders. Each page makes its rows once in viewDidLoad, fills them from the
 * current account and the stored switches, and then opens other pages on row taps or writes switch
 * changes back. The settings and Me pages also listen for login and account notifications, so
 * their header follows the account while they are loaded. The header labels are created by
 * headerRow, so the account can be shown and the listeners attached only after the rows are built.
 * Settings, account manager and delegate may each be absent, and are tested before use.
 */
#include "SettingViewControllers.h"

#include "SetTvmAccountVController.h"
#include "SetTvmUserInfoVController.h"
#include "Setting/SettingStyle.h"
#include "SettingAboutControllers.h"
#include "SettingPrivacyControllers.h"
#include "Base/OLFactory.h"
#include "Common/OLStyle.h"
#include "Common/UIButton+BackgroundColorForState.h"
#include "Common/UIView+BadgeView.h"
#include "Main/MainViewController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLBIData.h"

#include <algorithm>

namespace {

constexpr CGFloat kHeaderHeight = SettingStyle::kSettingsHeaderHeight;
constexpr CGFloat kPortraitSide = SettingStyle::kSettingsPortraitSide;

UIStoryboardPtr settingStory() { return UIStoryboard::storyboardWithName(QStringLiteral("Setting")); }

// The account header row, HEIGHT high: portrait on the left (kept 8 points inside the row), name and number beside
// it around the middle.
UITableViewCell* headerRow(NSInteger tag, UIImageView** portrait, UILabel** name, UILabel** number, CGFloat height = kHeaderHeight)
{
    // The row is made without a title because the two labels below replace it; the three
    // out-pointers hand the views to the page, which fills them later.
    auto* cell = OLSettingRow(tag, QString(), nullptr, height);
    cell->textLabel()->setHidden(true);
    // The portrait shrinks with a low row. At height 80 the limit is 64, so it keeps its 60 points
    // and sits at y 10; at height 60 it becomes 44 points and sits at y 8.
    const CGFloat side = std::min(kPortraitSide, height - 2 * OLSpacing::kSmall);
    *portrait = new UIImageView(CGRect(OLSpacing::kMargin, (height - side) / 2, side, side));
    cell->contentView()->addSubview(*portrait);
    // The text starts 12 points right of the portrait, so it moves left when the portrait shrinks.
    // Around the middle of a 60-point row the name covers y 4 to 30 and the number 32 to 54.
    const CGFloat x = OLSpacing::kMargin + side + 12;
    *name = new UILabel(CGRect(x, height / 2 - 26, 200, 26));
    (*name)->setFont(OLType::font(OLType::kHeadline));
    (*name)->setTextColor(OLPalette::textPrimary());
    cell->contentView()->addSubview(*name);
    *number = new UILabel(CGRect(x, height / 2 + 2, 200, 22));
    (*number)->setFont(OLType::font(OLType::kFootnote));
    (*number)->setTextColor(OLPalette::textSecondary());
    cell->contentView()->addSubview(*number);
    return cell;
}

// Sets the state before the caller adds its target, so building a page does not run the handler
// that would store or report a change.
UISwitch* switchFor(bool on)
{
    auto* s = new UISwitch(CGRect(0, 0, 51, 31));
    s->setOn(on);
    return s;
}

// Gives null before the factory exists; the caller tests the result before looking up a buddy.
OLBuddyManager* buddies() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr; }

} // namespace

// --- the settings page

SettingViewController::SettingViewController() : SettingStaticTableController(UITableViewStyleGrouped) {}

// The order matters here: the switches, the badge view and the button have to exist before setRows
// places them, and the header labels before showAccount writes to them.
void SettingViewController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    initBackButton(this);
    OLAccountSettings* switches = OLSettingSwitches();
    // Without a settings object both switches start off, the opposite of the reminder page, where
    // a missing object means on.
    m_privacySwitch = switchFor(switches && switches->shieldStranger());
    m_earPhoneSwitch = switchFor(switches && switches->isEarPhone());
    m_privacySwitch->addTarget(this, &SettingViewController::shieldStrangerSwitched, UIControlEventValueChanged);
    m_earPhoneSwitch->addTarget(this, &SettingViewController::earPhoneSwitched, UIControlEventValueChanged);
    // This row is built ahead of the others because the badge view has to be added to its content
    // view.
    UITableViewCell* flower = OLSettingRow(kTagFlower, QStringLiteral("我收到的鲜花"));
    m_flowerView = new UIView(CGRect(150, 14, 16, 16));
    flower->contentView()->addSubview(m_flowerView);

    m_btnLogout = new UIButton(CGRect(OLSpacing::kMargin, 8, 290, OLSpacing::kControlHeight));
    m_btnLogout->setTitle(QStringLiteral("退出登录"), UIControlStateNormal);
    m_btnLogout->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_btnLogout->setTitleColor(SettingStyle::logoutPressedTitle(), UIControlStateHighlighted);
    ::setBackgroundColor(m_btnLogout, OLPalette::destructive(), UIControlStateNormal);
    ::setBackgroundColor(m_btnLogout, OLPalette::accentPressed(), UIControlStateHighlighted);
    m_btnLogout->layer()->setCornerRadius(OLSpacing::kCorner);
    // Clipping makes the state backgrounds follow the rounded corners of the layer.
    m_btnLogout->setClipsToBounds(true);
    m_btnLogout->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_btnLogout->addTarget(this, &SettingViewController::logoutButtonClick, UIControlEventTouchUpInside);
    // Tag 0 matches no branch of the tap handler, so a tap beside the button does nothing but
    // deselect the row. The clear background leaves the button standing alone.
    auto* logoutRow = OLSettingRow(0, QString(), new UIView(CGRectZero), 60);
    logoutRow->setBackgroundColor(OLPalette::clear());
    logoutRow->contentView()->addSubview(m_btnLogout);

    // The calls to headerRow run while this list is built and fill the portrait and label fields.
    // Row taps are matched by tag, so rows can be moved between sections without touching the tap
    // handler.
    setRows({{{}, {}, {headerRow(kTagHeader, &m_portraitView, &m_lbName, &m_lbNumber)}},
             {{}, {}, {OLSettingRow(kTagOwnFeed, QStringLiteral("我的动态"))}},
             {{}, {}, {OLSettingRow(kTagShield, QStringLiteral("拒绝陌生人消息"), m_privacySwitch),
                       OLSettingRow(kTagEarPhone, QStringLiteral("听筒模式"), m_earPhoneSwitch),
                       OLSettingRow(kTagFriendCheck, QStringLiteral("加好友验证")),
                       OLSettingRow(kTagDisturb, QStringLiteral("消息免打扰")), flower,
                       OLSettingRow(kTagAbout, QStringLiteral("关于托维玛"))}},
             {{}, {}, {logoutRow}}});
    // Rows whose pages come from the storyboards.
    const auto scene = [](const char* board, const char* id) -> DestinationFactory {
        // The pointers are captured by value and kept until the segue runs, so board and id must
        // outlive this method; string literals do. If the storyboard is not found the factory
        // gives null.
        return [board, id]() -> UIViewController* {
            UIStoryboardPtr sb = UIStoryboard::storyboardWithName(QLatin1String(board));
            return sb ? sb->instantiateViewControllerWithIdentifier(QLatin1String(id)) : nullptr;
        };
    };
    // Both of these segues open the same scene. It is the identifier that lets prepareForSegue
    // tell the page which of the two settings to show.
    registerSegue(QStringLiteral("CFriend"), UIStoryboardSeguePush, scene("Setting", "SettingDisturb"));
    registerSegue(QStringLiteral("CDisturb"), UIStoryboardSeguePush, scene("Setting", "SettingDisturb"));
    registerSegue(QStringLiteral("CFlower"), UIStoryboardSeguePush, scene("HotMomShow", "FlowerRecevieVC"));
    registerSegue(QStringLiteral("CAbout"), UIStoryboardSeguePush, scene("Setting", "SettingAbout"));
    showAccount();
    // The listeners come last, since their handlers write to the labels and the badge view made
    // above.
    OLSettingAttach(this, OLEventLoginStatusChanged, &SettingViewController::onLoginStatusChanged);
    OLSettingAttach(this, OLEventAccountInfoChanged, &SettingViewController::onAccountInfoChanged);
    OLSettingAttach(this, kSettingEventFlowerReceived, &SettingViewController::onFlowerReceived);
}

// Runs at each showing, while viewDidLoad runs once, so a stranger setting or flower flag changed
// in the meantime is picked up here.
void SettingViewController::viewDidAppear(bool animated)
{
    SettingStaticTableController::viewDidAppear(animated);
    OLAccountSettings* switches = OLSettingSwitches();
    m_privacySwitch->setOn(switches && switches->shieldStranger());
    showFlowerBadge();
}

// Used for the first fill and again after an account change. With nobody signed in, the name and
// the portrait path are empty, which clears what an earlier account left.
void SettingViewController::showAccount()
{
    const OLAccountPtr account = OLSettingAccount();
    m_lbName->setText(account ? account->name() : QString());
    m_lbNumber->setText(OLSettingNumberText(account));
    OLSettingShowPortrait(m_portraitView, account ? account->portrait() : QString(), -1);
}

// Only asks; the sign-out itself waits for the answer in alertViewClickedButtonAtIndex, which
// recognises this alert by its tag.
void SettingViewController::logoutButtonClick()
{
    OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E087"));
    OLSettingLogoutAlert(this, kTagLogoutAlert);
}

void SettingViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // Button index 1 confirms and the other index leaves the user signed in. The tag test keeps an
    // answer to a different alert from signing out.
    if (alert->tag() == kTagLogoutAlert && index == 1)
        OLSettingLogout();
}

// Stores the choice locally and then sends it through the account manager. No callback is passed,
// so the switch and the local value stay as set whatever the answer is. Only switching on is
// reported as an event.
void SettingViewController::shieldStrangerSwitched(UISwitch* sender)
{
    const bool on = sender->isOn();
    if (on)
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E081"));
    if (OLAccountSettings* switches = OLSettingSwitches())
        switches->setShieldStranger(on);
    if (OLAccountManager* m = OLSettingAccountManager())
        m->asyncModifyAccountSetting(1, QVariant(on), nullptr);
}

// Writes the local settings alone; unlike the stranger switch, nothing is handed to the account
// manager here.
void SettingViewController::earPhoneSwitched(UISwitch* sender)
{
    if (OLAccountSettings* switches = OLSettingSwitches())
        switches->setIsEarPhone(sender->isOn());
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const UITableViewCell* row = staticCellAt(indexPath);
    // A missing cell gives tag 0, which opens nothing. The header and the switch rows have tags
    // without a branch below, so they are merely deselected.
    const NSInteger tag = row ? row->tag() : 0;
    if (tag == kTagOwnFeed) {
        const OLAccountPtr account = OLSettingAccount();
        // The feed page is opened by a buddy's friendId, so the user's own id is first turned into
        // a buddy record, created if there is none yet.
        OLBuddyPtr own = account && buddies() ? buddies()->findOrCreateBuddy(account->userId()) : nullptr;
        if (own && OLSettingDelegate())
            OLSettingDelegate()->showShare(this, own->friendId(), nullptr);
    } else if (tag == kTagFriendCheck) {
        performSegueWithIdentifier(QStringLiteral("CFriend"), this);
    } else if (tag == kTagDisturb) {
        performSegueWithIdentifier(QStringLiteral("CDisturb"), this);
    } else if (tag == kTagFlower) {
        performSegueWithIdentifier(QStringLiteral("CFlower"), this);
    } else if (tag == kTagAbout) {
        performSegueWithIdentifier(QStringLiteral("CAbout"), this);
    }
    tableView->deselectRowAtIndexPath(indexPath, true);
}

// Passes the choice on before the target page shows: CType is 0 for friend checking and 1 for
// do-not-disturb.
void SettingViewController::prepareForSegue(UIStoryboardSegue* segue, QObject*)
{
    const QString id = segue->identifier();
    if (id == QLatin1String("CFriend") || id == QLatin1String("CDisturb")) {
        if (UIViewController* to = segue->destinationViewController())
            to->setProperty("CType", id == QLatin1String("CFriend") ? 0 : 1);
    } else if (id == QLatin1String("CFlower")) {
        // Both the badge and the tab controller's flag are cleared. With the badge alone,
        // showFlowerBadge would read the flag on return and bring the mark back.
        setBadgeValue(m_flowerView, QString());
        if (auto* tabs = qobject_cast<MainViewController*>(tabBarController()))
            tabs->setHasNewFlower(false);
    }
}

// The flag lives in the tab controller, not in this page. Outside a MainViewController the cast
// gives null and the page shows no new flower.
void SettingViewController::showFlowerBadge()
{
    auto* tabs = qobject_cast<MainViewController*>(tabBarController());
    setBadgeValue(m_flowerView, tabs && tabs->hasNewFlower() ? QStringLiteral("") : QString());
}

// Marks the row at once while the page is loaded. A failed result, or a notification without an
// object, leaves the badge as it was.
void SettingViewController::onFlowerReceived(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        setBadgeValue(m_flowerView, QStringLiteral(""));
}

void SettingViewController::onLoginStatusChanged(const OLNotification& n) { OLSettingFollowLogout(this, n); }

// Redraws the header only for a successful result, so a failed request keeps the texts already
// shown.
void SettingViewController::onAccountInfoChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        showAccount();
}

// --- the Me page

namespace {
// These tags label the cells, but the tap handler of this page goes by section and row instead.
enum MeRow { kMeHeader = 1, kMeStats = 2, kMeFeedback = 3 };
constexpr CGFloat kMeRowHeight = SettingStyle::kMeRowHeight;
}

MeViewController::MeViewController() : SettingStaticTableController(UITableViewStyleGrouped) {}

MeViewController::~MeViewController() = default;

void MeViewController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("我"));
    // The page's rows are 60 points high, the header too.
    UITableViewCell* header = headerRow(kMeHeader, &m_portrait, &m_lblName, &m_lblNumber, kMeRowHeight);
    // The counts row stays hidden: the counts are not kept by this client.
    UITableViewCell* stats = OLSettingRow(kMeStats, QStringLiteral("亲友  关注  粉丝"));
    // A hidden row still occupies section 1, which is why feedback is section 2 in the methods
    // below. tableViewHeightForRowAtIndexPath gives it no height.
    stats->setHidden(true);
    setRows({{{}, {}, {header}}, {{}, {}, {stats}}, {{}, {}, {OLSettingRow(kMeFeedback, QStringLiteral("意见反馈"))}}});
    showAccountInfo();
    OLSettingAttach(this, OLEventAccountInfoChanged, &MeViewController::onAccountInfoChanged);
    OLSettingAttach(this, OLEventLoginStatusChanged, &MeViewController::onLoginStatusChanged);
}

void MeViewController::showAccountInfo()
{
    const OLAccountPtr account = OLSettingAccount();
    m_lblName->setText(account ? account->name() : QString());
    m_lblNumber->setText(OLSettingNumberText(account));
    OLSettingShowPortrait(m_portrait, account ? account->portrait() : QString(), -1);
}

void MeViewController::gotoFeedback() { OLSettingOpenFeedback(this); }

void MeViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // These positions mirror the setRows call in viewDidLoad: section 0 is the header and section
    // 2 is feedback. Adding or removing a section means changing them here and in
    // tableViewHeightForHeaderInSection too.
    if (indexPath.section() == 0 && indexPath.row() == 0) {
        // Takes the delegate's storyboard when there is a delegate, otherwise loads it by name. If
        // the board, the scene or the navigation controller is missing, the tap opens nothing.
        UIStoryboardPtr board = OLSettingDelegate() ? OLSettingDelegate()->settingStory() : settingStory();
        if (UIViewController* info = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("AccoutInfo")) : nullptr)
            if (navigationController())
                navigationController()->pushViewController(info, true);
    } else if (indexPath.section() == 2 && indexPath.row() == 0) {
        gotoFeedback();
    }
}

CGFloat MeViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    // A grouped table takes a header height of 0 as a request for its default gap, so 0.01 is used
    // to make the gap vanish. Section 1 keeps the automatic height.
    return section == 0 || section == 2 ? 0.01 : UITableViewAutomaticDimension;
}

CGFloat MeViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const UITableViewCell* row = staticCellAt(indexPath);
    // Visible rows get 60 points, the same height the header was laid out for; a hidden or missing
    // row collapses to 0.
    return !row || row->isHidden() ? 0 : kMeRowHeight;
}

void MeViewController::onLoginStatusChanged(const OLNotification& n) { OLSettingFollowLogout(this, n); }

void MeViewController::onAccountInfoChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        showAccountInfo();
}

// --- the settings menu

namespace {
// Ties a row to the page it opens: the tag finds the entry again on a tap, and board and scene
// name the storyboard and the controller in it.
struct MenuLink {
    NSInteger tag;
    const char* title;
    const char* board;
    const char* scene;
};
// One entry gives both the row and its target, so a new link needs no other code. Tags must
// differ: the tap loop does not stop at a match, and two entries with one tag would push two
// pages.
const MenuLink kMenuLinks[] = {
    {1, "新消息提醒", "Setting", "SettingSound"},
    {2, "修改密码", "Setting", "SettingChgPwd"},
    {3, "账号设置", "Me", "MeSet"},
    {4, "关于托维玛", "SettingTVM", "SetAbout"},
};
} // namespace

SettingTvmTController::SettingTvmTController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void SettingTvmTController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    initBackButton(this);
    // Rows follow the order of kMenuLinks and share a single section.
    QList<UITableViewCell*> rows;
    for (const MenuLink& link : kMenuLinks)
        rows.append(OLSettingRow(link.tag, QString::fromUtf8(link.title)));
    setRows({{{}, {}, rows}});
}

void SettingTvmTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UITableViewCell* row = staticCellAt(indexPath);
    for (const MenuLink& link : kMenuLinks) {
        // Without a cell each entry is skipped, so the tap ends after the deselection above.
        if (!row || row->tag() != link.tag)
            continue;
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QLatin1String(link.board));
        UIViewController* page = board ? board->instantiateViewControllerWithIdentifier(QLatin1String(link.scene)) : nullptr;
        if (page && navigationController())
            navigationController()->pushViewController(page, true);
    }
}

// --- new-message reminders

SettingSoundViewController::SettingSoundViewController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void SettingSoundViewController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("新消息提醒"));
    initBackButton(this);
    // Reported when the page is loaded, not at each showing; the page timing is kept by
    // viewWillAppear and viewWillDisappear.
    OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E103"));
    OLAccountSettings* s = OLSettingSwitches();
    // Without a settings object the three switches start on, because !s is already true and the
    // getter is not called.
    m_sound = switchFor(!s || s->notifySing());
    m_shake = switchFor(!s || s->notifyDance());
    m_newmsg = switchFor(!s || s->receiveNewMessageNotice());
    m_sound->addTarget(this, &SettingSoundViewController::soundSwitched, UIControlEventValueChanged);
    m_shake->addTarget(this, &SettingSoundViewController::shackSwitched, UIControlEventValueChanged);
    m_newmsg->addTarget(this, &SettingSoundViewController::newMsgSwitched, UIControlEventValueChanged);
    setRows({{{}, QStringLiteral("关闭后，收到新消息时不再提醒"),
              {OLSettingRow(1, QStringLiteral("声音"), m_sound), OLSettingRow(2, QStringLiteral("振动"), m_shake),
               OLSettingRow(3, QStringLiteral("通知栏提醒"), m_newmsg)}}});
}

// Opens the page timing that viewWillDisappear closes. The name has to stay identical in both
// calls for them to count as one page.
void SettingSoundViewController::viewWillAppear(bool animated)
{
    SettingStaticTableController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1022新消息提箱页面"));
}

void SettingSoundViewController::viewWillDisappear(bool animated)
{
    SettingStaticTableController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1022新消息提箱页面"));
}

// Each direction sends two BI events and one analytics event with its own codes, then stores the
// value. Without a settings object the events still go out but nothing is stored.
void SettingSoundViewController::soundSwitched(UISwitch* sender)
{
    const bool on = sender->isOn();
    if (on) {
        OLAnalyticsEvent(QStringLiteral("E1154"));
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E104"));
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E108"));
    } else {
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E105"));
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E109"));
        OLAnalyticsEvent(QStringLiteral("E1153"));
    }
    if (OLAccountSettings* s = OLSettingSwitches())
        s->setNotifySing(on);
}

// Works like soundSwitched, with the code of each event chosen by the new state: switching on
// sends E106, E110 and E1155, switching off E107, E111 and E1156.
void SettingSoundViewController::shackSwitched(UISwitch* sender)
{
    const bool on = sender->isOn();
    OLBIReportEvent(QStringLiteral("SETING"), on ? QStringLiteral("E106") : QStringLiteral("E107"));
    OLBIReportEvent(QStringLiteral("SETING"), on ? QStringLiteral("E110") : QStringLiteral("E111"));
    OLAnalyticsEvent(on ? QStringLiteral("E1155") : QStringLiteral("E1156"));
    if (OLAccountSettings* s = OLSettingSwitches())
        s->setNotifyDance(on);
}

// Sends one analytics event and no BI event, then stores the value.
void SettingSoundViewController::newMsgSwitched(UISwitch* sender)
{
    const bool on = sender->isOn();
    OLAnalyticsEvent(on ? QStringLiteral("E1151") : QStringLiteral("E1152"));
    if (OLAccountSettings* s = OLSettingSwitches())
        s->setReceiveNewMessageNotice(on);
}

void SettingSoundViewController::backBtnClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- scenes
