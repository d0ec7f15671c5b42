/*
 * Runs the main settings page and the lists of people reached from it. Settings rows carry tags,
 * and a tap on a row either performs a registered segue or pushes a page directly. The black list
 * and the privacy list read and change the same black-list manager, so a removal in one also shows
 * in the other. Changes go out as asynchronous requests, and both lists read the manager again
 * when kSettingEventBlackListChanged reports success. The page for adding relatives offers those
 * not yet in that list and closes as soon as an addition is sent.
 */
#include "SettingPrivacyControllers.h"

#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Common/UIButton+BackgroundColorForState.h"
#include "Login/ChangeMobileViewControllers.h"
#include "Login/LoginCommon.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"

namespace {

// The one login error that handleLoginError reacts to; other codes pass without an alert.
constexpr qint64 kPasswordRefused = 10000002;
const QString kBlackListEmpty = QStringLiteral("黑名单里还没有人");
const QString kPrivacyListEmpty = QStringLiteral("还没有受隐私保护的亲友，点右上角的“+”添加");

// Null while there is no factory, so callers test it before use.
OLBlackListManager* blackList() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->blackListManager() : nullptr; }

// Gives null when the storyboard cannot be had; push accepts that and opens nothing.
UIViewController* scene(const char* board, const char* id)
{
    UIStoryboardPtr sb = UIStoryboard::storyboardWithName(QLatin1String(board));
    return sb ? sb->instantiateViewControllerWithIdentifier(QLatin1String(id)) : nullptr;
}

// Climbs from the view itself through its superviews to the first one owned by a controller. The
// result is null for a row that is in no page at that moment, so the caller has to check it.
UIViewController* screenOf(const UIView* view)
{
    for (const UIView* v = view; v; v = v->superview())
        if (v->owningController())
            return v->owningController();
    return nullptr;
}

// A failed change of the list, shown with its reason. Not tied to the row or the page: the page may have gone.
OLAsyncCallback reportFailure(const QString& what)
{
    // The text is captured by value, since the answer can come long after the caller has returned.
    // Its %1 takes the error description.
    return OLAsyncCallback([what](const OLAsyncResult& r) {
        if (r.successed())
            return;
        if (OrvaleFaceAppDelegate* app = OLSettingDelegate())
            app->showAlert(nullptr, what.arg(r.error().getDescription()));
    });
}

// Shared by the rows of both lists. A missing buddy, a missing manager and a refused start all end
// in the same report as a failure from the service. The table is not touched here: the row goes
// when the list's change notification makes the page reload.
void removeFromList(const OLBuddyPtr& buddy)
{
    OLError error;
    const OLAsyncCallback report = reportFailure(QStringLiteral("删除失败:%1"));
    if (!buddy || !blackList() || !blackList()->asyncRemoveBuddy(buddy, report, &error))
        report.invoke(OLAsyncResult::failure(error));
}

// Takes over the page: it is either handed to the navigation controller or deleted, so callers
// must not use the pointer afterwards. A null page is allowed, as deleting null does nothing.
void push(UIViewController* from, UIViewController* page)
{
    if (page && from->navigationController())
        from->navigationController()->pushViewController(page, true);
    else
        delete page;
}

} // namespace

// --- account settings

MeSettingViewController::MeSettingViewController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void MeSettingViewController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    navigationItem()->setLeftBarButtonItem(nullptr);
    initBackButton(this);
    // Built ahead of the table because its value label is kept: showAccountInfo and
    // settingFinished write the number into it.
    UITableViewCell* mobile = OLSettingRow(kMobile, QStringLiteral("手机号"));
    m_lblMobileNumber = OLSettingRowValue(mobile);
    m_btnExit = new UIButton(CGRect(OLSpacing::kMargin, 8, 290, OLSpacing::kControlHeight));
    m_btnExit->setTitle(QStringLiteral("退出登录"), UIControlStateNormal);
    m_btnExit->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    ::setBackgroundColor(m_btnExit, OLPalette::destructive(), UIControlStateNormal);
    ::setBackgroundColor(m_btnExit, OLPalette::accentPressed(), UIControlStateHighlighted);
    m_btnExit->layer()->setCornerRadius(OLSpacing::kCorner);
    m_btnExit->setClipsToBounds(true);
    m_btnExit->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_btnExit->addTarget(this, &MeSettingViewController::btnExitPressed, UIControlEventTouchUpInside);
    // Tag 0 keeps this row out of the cases for the other rows, so only the button inside it
    // starts the logout. The height of 60 makes room for the button.
    auto* exitRow = OLSettingRow(0, QString(), new UIView(CGRectZero), 60);
    exitRow->setBackgroundColor(OLPalette::clear());
    exitRow->contentView()->addSubview(m_btnExit);
    setRows({{{}, {}, {mobile, OLSettingRow(kPasswordRow, QStringLiteral("修改密码"))}},
             {{}, {}, {OLSettingRow(kDisturb, QStringLiteral("消息免打扰")), OLSettingRow(kReminders, QStringLiteral("新消息提醒"))}},
             {{}, {}, {OLSettingRow(kPrivacy, QStringLiteral("亲友隐私保护")), OLSettingRow(kTelevisions, QStringLiteral("绑定电视")),
                       OLSettingRow(kBlackList, QStringLiteral("黑名单"))}},
             {{}, {}, {OLSettingRow(kClearMessages, QStringLiteral("清空消息记录"))}},
             {{}, {}, {exitRow}}});
    // Each identifier is paired with a function that makes its page; prepareForSegue then sets up
    // the ones that need values. The privacy, television and black-list pages have no segue and
    // are pushed from the row selection instead.
    registerSegue(QStringLiteral("segueMobileNumber"), UIStoryboardSeguePush, [] { return scene("Me", "ChangeMobileGuide"); });
    registerSegue(QStringLiteral("psmsg"), UIStoryboardSeguePush, [] { return scene("Setting", "SettingSound"); });
    registerSegue(QStringLiteral("segueDisturb"), UIStoryboardSeguePush, [] { return scene("Setting", "SettingDisturb"); });
    registerSegue(QStringLiteral("seguePassword"), UIStoryboardSeguePush, [] { return scene("Setting", "SettingChgPwd"); });
    showAccountInfo();
    OLSettingAttach(this, OLEventLoginStatusChanged, &MeSettingViewController::onLoginStatusChanged);
}

void MeSettingViewController::viewWillAppear(bool animated)
{
    SettingStaticTableController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1023设置页面"));
}

void MeSettingViewController::viewWillDisappear(bool animated)
{
    SettingStaticTableController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1023设置页面"));
}

void MeSettingViewController::showAccountInfo()
{
    const OLAccountPtr account = OLSettingAccount();
    m_lblMobileNumber->setText(account ? account->mobile() : QString());
}

// A failed login goes to handleLoginError and stops there; a successful event is passed on whole
// to OLSettingFollowLogout.
void MeSettingViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    if (!e.succeeded) {
        handleLoginError(e.error);
        return;
    }
    OLSettingFollowLogout(this, n);
}

void MeSettingViewController::handleLoginError(const OLError& error)
{
    if (error.code() != kPasswordRefused)
        return;
    // The cancel title is empty, so the exit button is the only one and the user can do nothing
    // but leave. The tag lets the click handler tell this alert from the logout question, where
    // the buttons count differently.
    auto* alert = new UIAlertView(QStringLiteral("退出登录"), QStringLiteral("用户登录失败，可能密码已修改，请重新登录！"), this, QString(),
                                  {QStringLiteral("退出")});
    alert->setTag(kTagPasswordRefused);
    alert->show();
}

void MeSettingViewController::prepareForSegue(UIStoryboardSegue* segue, QObject*)
{
    const QString id = segue->identifier();
    UIViewController* to = segue->destinationViewController();
    if (id == QLatin1String("segueMobileNumber")) {
        OLAnalyticsEvent(QStringLiteral("E1140"));
        if (auto* step = qobject_cast<ChangeMobileStep*>(to)) {
            // As the delegate, this page gets the new number back through settingFinished.
            step->setDelegate(this);
            const OLAccountPtr account = OLSettingAccount();
            // True only when the account already has a number, which makes it a change; no account
            // or an empty number makes it a first binding.
            step->setChangeOrBindMobile(account && !account->mobile().isEmpty());
        }
    } else if (id == QLatin1String("psmsg")) {
        OLAnalyticsEvent(QStringLiteral("E1145"));
    } else if (id == QLatin1String("segueDisturb")) {
        OLAnalyticsEvent(QStringLiteral("E1146"));
        // The value 1 is kNightNoDisturb. It has to be set before the page's viewDidLoad, which
        // picks the texts and the request by it; the default would open the friend verification
        // instead.
        if (to)
            to->setProperty("CType", 1);
    }
}

// Other keys are ignored, so a further editor that reports here needs its own branch.
void MeSettingViewController::settingFinished(const QString& key, const QString& value)
{
    if (key == kSegueMobileNumber)
        m_lblMobileNumber->setText(value);
}

// The logout itself happens in alertViewClickedButtonAtIndex, once the user has confirmed.
void MeSettingViewController::btnExitPressed()
{
    OLAnalyticsEvent(QStringLiteral("E1147"));
    OLSettingLogoutAlert(this, 0);
}

// Index 0 therefore means opposite things: it leaves from the refused-password alert, but is
// counted as a cancel (E1148) from the logout question, where index 1 leaves. The alert for
// clearing messages does not come through here, as it has no delegate.
void MeSettingViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // The refused-password alert has "退出" alone, at index 0: it logs out as the tab screen's does.
    const bool leave = alert->tag() == kTagPasswordRefused ? index == 0 : index == 1;
    if (!leave) {
        OLAnalyticsEvent(QStringLiteral("E1148"));
        return;
    }
    OLAnalyticsEvent(QStringLiteral("E1149"));
    OLSettingLogout();
}

void MeSettingViewController::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

CGFloat MeSettingViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section) { return section == 0 ? 15 : 20; }

// A missing or hidden row takes no space. Others keep their own height but get at least 45: the
// logout row stays at 60, while a row of 30 would become 45.
CGFloat MeSettingViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const UITableViewCell* row = staticCellAt(indexPath);
    if (!row || row->isHidden())
        return 0;
    return row->frame().height() > 45 ? row->frame().height() : 45;
}

void MeSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UITableViewCell* row = staticCellAt(indexPath);
    // A missing row counts as tag 0, the same as the logout row.
    switch (row ? row->tag() : 0) {
    case kMobile: performSegueWithIdentifier(QStringLiteral("segueMobileNumber"), this); break;
    case kPasswordRow: performSegueWithIdentifier(QStringLiteral("seguePassword"), this); break;
    case kDisturb: performSegueWithIdentifier(QStringLiteral("segueDisturb"), this); break;
    case kReminders: performSegueWithIdentifier(QStringLiteral("psmsg"), this); break;
    case kPrivacy:
        OLAnalyticsEvent(QStringLiteral("E1160"));
        push(this, scene("SettingTVM", "AllowLIst"));
        break;
    case kClearMessages: {
        auto* alert = new UIAlertView(QString(), QStringLiteral("确认清空消息记录？"), nullptr, QStringLiteral("取消"), {QStringLiteral("确认")});
        // This alert has no delegate; its click arrives through the signal, with index 1 as the
        // confirming button. The connection has the page as its context and the guard is tested
        // too, so a click after the page has gone clears nothing.
        QPointer<MeSettingViewController> guard(this);
        connect(alert, &UIAlertView::clickedButtonAtIndex, this, [guard](NSInteger index) {
            if (guard && index == 1)
                guard->clearMessages();
        });
        alert->show();
        break;
    }
    case kTelevisions:
        OLAnalyticsEvent(QStringLiteral("E1165"));
        push(this, scene("SettingTVM", "BindList"));
        break;
    case kBlackList:
        OLAnalyticsEvent(QStringLiteral("E1165"));
        push(this, scene("Me", "BlackList"));
        break;
    default:
        break;
    }
}

void MeSettingViewController::clearMessages()
{
    OLMessageInfoManager* box = OLFactory::GetInstance() ? OLFactory::GetInstance()->messageInfoManager() : nullptr;
    if (!box)
        return;
    // The callback holds the page weakly, because the user can leave while the request runs. The
    // answer is then dropped without a toast or an alert.
    box->asyncClearMessageInfo(OLAsyncCallback([guard = QPointer<MeSettingViewController>(this)](const OLAsyncResult& r) {
        if (!guard)
            return;
        if (r.successed()) {
            UIView* window = guard->view()->window() ? static_cast<UIView*>(guard->view()->window()) : guard->view();
            makeToast(window, QStringLiteral("消息记录已清空"), 1.0, QStringLiteral("bottom"));
        } else if (OrvaleFaceAppDelegate* app = OLSettingDelegate()) {
            app->showAlert(guard, QStringLiteral("清空失败:%1").arg(r.error().getDescription()));
        }
    }));
}

// --- the black list

SettingBlackTableCell::SettingBlackTableCell(const QString& reuseIdentifier) : ContactBaseCell(reuseIdentifier) { awakeFromNib(); }

// The constructor calls this, since the rows are made in code. The dial button of the base contact
// row is turned into the remove button.
void SettingBlackTableCell::awakeFromNib()
{
    dialButton->setTitle(QStringLiteral("移除"), UIControlStateNormal);
    dialButton->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    dialButton->titleLabel()->setFont(OLType::font(OLType::kFootnote));
    dialButton->addTarget(this, &SettingBlackTableCell::DeleteBlack, UIControlEventTouchUpInside);
}

// The row stays in place until the changed list comes back through onBlackListChanged.
void SettingBlackTableCell::DeleteBlack() { removeFromList(buddy()); }

SettingBlackTableController::SettingBlackTableController() : BaseTableViewController(UITableViewStylePlain) {}

// Ends the registration made in viewDidLoad, so that the notification center does not keep calling
// a page that is gone.
SettingBlackTableController::~SettingBlackTableController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// The list the manager already holds is shown first, and the refresh follows. Observing starts
// before the refresh, or a change announced by it could be missed. The refresh gets an empty
// callback because the page learns of new content through the notification alone.
void SettingBlackTableController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("黑名单"));
    initBackButton(this);
    if (OLBlackListManager* m = blackList())
        m_buddyList = m->getBlackList();
    tableView()->setTableFooterView(new UIView(CGRectZero));
    OLSettingShowEmptyState(tableView(), m_buddyList.isEmpty(), kBlackListEmpty);
    OLSettingAttach(this, kSettingEventBlackListChanged, &SettingBlackTableController::onBlackListChanged);
    if (OLBlackListManager* m = blackList())
        m->AsyncRefreshList(OLAsyncCallback(), nullptr);
}

// A notification without a result, or with a failed one, leaves the list on show as it is.
void SettingBlackTableController::onBlackListChanged(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    if (OLBlackListManager* m = blackList())
        m_buddyList = m->getBlackList();
    tableView()->reloadData();
    OLSettingShowEmptyState(tableView(), m_buddyList.isEmpty(), kBlackListEmpty);
}

UITableViewCell* SettingBlackTableController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("ContactCell");
    auto* cell = qobject_cast<SettingBlackTableCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new SettingBlackTableCell(id);
    // value() gives a null buddy for a row past the end of the list, where at() would be out of
    // bounds.
    cell->setBuddy(m_buddyList.value(indexPath.row()));
    return cell;
}

void SettingBlackTableController::backBtnClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- the privacy-protection row

AllowedTableViewCell::AllowedTableViewCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_head = new UIImageView(CGRect(OLSpacing::kMargin, 8, 44, 44));
    m_name = new UILabel(CGRect(70, 0, 150, 60));
    m_name->setFont(OLType::font(OLType::kBody));
    m_name->setTextColor(OLPalette::textPrimary());
    m_btnAdd = new UIButton(CGRect(250, 15, 56, 30));
    m_btnAdd->setTitle(QStringLiteral("添加"), UIControlStateNormal);
    m_btnAdd->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_btnAdd->titleLabel()->setFont(OLType::font(OLType::kFootnote));
    ::setBackgroundColor(m_btnAdd, OLPalette::accent(), UIControlStateNormal);
    m_btnAdd->layer()->setCornerRadius(OLSpacing::kCorner);
    m_btnAdd->setClipsToBounds(true);
    m_lbAdded = new UILabel(CGRect(190, 0, 56, 60));
    m_lbAdded->setText(QStringLiteral("已添加"));
    m_lbAdded->setFont(OLType::font(OLType::kCaption));
    m_lbAdded->setTextColor(OLPalette::textPlaceholder());
    for (UIView* v : QList<UIView*>{m_head, m_name, m_lbAdded, m_btnAdd})
        contentView()->addSubview(v);
    m_btnAdd->addTarget(this, &AllowedTableViewCell::btnAllowClicked, UIControlEventTouchUpInside);
    awakeFromNib();
}

void AllowedTableViewCell::awakeFromNib()
{
    // Half the width of the 44-point picture, 22, makes it a circle; clipping is needed for the
    // image itself to be cut to it.
    m_head->layer()->setCornerRadius(m_head->frame().width() / 2);
    m_head->setClipsToBounds(true);
    // Laid out for a 320-point screen: the button keeps its distance from the right edge.
    const CGRect f = m_btnAdd->frame();
    // On a screen 390 wide the button moves from x 250 to 250 + 390 - 320 = 320 and ends at 376,
    // 14 points from the edge, just as 306 is on 320. The shift builds on the current frame, so
    // this must run once per row: a second run would move the button again.
    m_btnAdd->setFrame(CGRect(f.x() + UIScreen::mainScreen()->bounds().width() - 320, f.y(), f.width(), f.height()));
}

// Reads m_isDeleted for the button title, so setIsDeleted has to be called first, above all on a
// reused row that may come with the other title.
void AllowedTableViewCell::setBuddy(const OLBuddyPtr& buddy)
{
    m_buddy = buddy;
    if (!buddy)
        return;
    m_lbAdded->setHidden(!buddy->isService());
    m_btnAdd->setHidden(false);
    const UIImage placeholder = UIImage::imageNamed(buddy->gender() == 1 ? QStringLiteral("contacthead_male_default")
                                                                         : QStringLiteral("contacthead_female_default"));
    if (buddy->portrait().isEmpty()) {
        // A reused row may still be loading the picture of the person it showed before; without
        // the cancel, that picture could land over the placeholder.
        cancelCurrentImageLoad(m_head);
        m_head->setImage(placeholder);
    } else {
        loadImageWithURL(m_head, QUrl(buddy->portrait()), placeholder, 0, nullptr, nullptr);
    }
    m_name->setText(displayName(*buddy));
    m_btnAdd->setTitle(m_isDeleted ? QStringLiteral("删除") : QStringLiteral("添加"), UIControlStateNormal);
}

// One button serves both lists: in the privacy list it removes at once, in the add list it asks
// first.
void AllowedTableViewCell::btnAllowClicked()
{
    if (m_isDeleted) {
        DeletaBuddy();
        return;
    }
    auto* alert = new UIAlertView(QStringLiteral("确认添加？"), QStringLiteral("添加亲友隐私保护后，你的其他亲友将无法通过你再看到他。"), this,
                                  QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->setTag(kTagAddAlert);
    alert->show();
}

void AllowedTableViewCell::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    if (alert->tag() != kTagAddAlert)
        return;
    if (index == 0) {
        OLAnalyticsEvent(QStringLiteral("E1163"));
    } else if (index == 1) {
        OLAnalyticsEvent(QStringLiteral("E1164"));
        AddBuddy();
    }
}

// The page closes without waiting for the answer, which is why the report is tied to neither the
// row nor the page. An addition that could not start is reported and closes the page as well.
void AllowedTableViewCell::AddBuddy()
{
    OLError error;
    const OLAsyncCallback report = reportFailure(QStringLiteral("添加失败:%1"));
    if (!m_buddy || !blackList() || !blackList()->asyncAddBuddy(m_buddy, report, &error))
        report.invoke(OLAsyncResult::failure(error));
    // Back to the list at once; it redraws when the list's change arrives.
    if (UIViewController* page = screenOf(this))
        if (page->navigationController())
            page->navigationController()->popViewControllerAnimated(true);
}

void AllowedTableViewCell::DeletaBuddy() { removeFromList(m_buddy); }

// --- the privacy-protection list

SetTvmAllowVController::SetTvmAllowVController() : UITableViewController(UITableViewStylePlain) {}

SetTvmAllowVController::~SetTvmAllowVController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void SetTvmAllowVController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    setTitle(QStringLiteral("亲友隐私保护"));
    initBackButton(this);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(UIBarButtonSystemItemAdd, this, [this](UIBarButtonItem*) { addAllowed(); }));
    tableView()->setTableFooterView(new UIView(CGRectZero));
    RefreshData();
    OLSettingAttach(this, kSettingEventBlackListChanged, &SetTvmAllowVController::onBlackListChanged);
}

void SetTvmAllowVController::viewWillAppear(bool animated)
{
    UITableViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1025亲友隐私保护页面"));
}

void SetTvmAllowVController::viewWillDisappear(bool animated)
{
    UITableViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1025亲友隐私保护页面"));
}

// Reads the manager's list afresh, which also undoes local changes such as a swiped-away row.
// Without a manager the list is empty and the hint for an empty list is shown.
void SetTvmAllowVController::RefreshData()
{
    m_buddyList = blackList() ? blackList()->getBlackList() : QList<OLBuddyPtr>();
    tableView()->reloadData();
    OLSettingShowEmptyState(tableView(), m_buddyList.isEmpty(), kPrivacyListEmpty);
}

void SetTvmAllowVController::onBlackListChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        RefreshData();
}

void SetTvmAllowVController::addAllowed()
{
    OLAnalyticsEvent(QStringLiteral("E1161"));
    // A new page is made on each tap, so its candidates are worked out from the current list.
    push(this, new SetTvmAllowAddController);
}

UITableViewCell* SetTvmAllowVController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("Cell");
    auto* cell = qobject_cast<AllowedTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new AllowedTableViewCell(id);
    // Must come before setBuddy, which chooses the button title by it.
    cell->setIsDeleted(true);
    cell->setBuddy(m_buddyList.value(indexPath.row()));
    return cell;
}

void SetTvmAllowVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const OLBuddyPtr b = m_buddyList.value(indexPath.row());
    if (b && OLSettingDelegate())
        OLSettingDelegate()->showBuddyInfo(this, b->friendId());
}

// The entry leaves m_buddyList before the row is deleted, because the table view expects the row
// count to match its data at that point. The row disappears before the service has answered; if
// the removal fails, CBDeleteAllow brings it back.
void SetTvmAllowVController::tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete || indexPath.row() >= m_buddyList.size())
        return;
    const OLBuddyPtr b = m_buddyList.takeAt(indexPath.row());
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
    OLSettingShowEmptyState(tableView, m_buddyList.isEmpty(), kPrivacyListEmpty);
    deletebuddy(b);
}

// Unlike removeFromList, the answer comes back to this page, because a failure has to restore the
// row that was already taken out.
void SetTvmAllowVController::deletebuddy(const OLBuddyPtr& buddy)
{
    OLError error;
    if (!blackList() || !blackList()->asyncRemoveBuddy(buddy, OLAsyncCallback(this, &SetTvmAllowVController::CBDeleteAllow), &error))
        CBDeleteAllow(OLAsyncResult::failure(error));
}

void SetTvmAllowVController::CBDeleteAllow(const OLAsyncResult& result)
{
    if (result.successed())
        return;
    if (OrvaleFaceAppDelegate* app = OLSettingDelegate())
        app->showAlert(this, QStringLiteral("删除失败:%1").arg(result.error().getDescription()));
    // Runs even when there is no application delegate to show the alert, so the list always goes
    // back to what the manager holds.
    RefreshData();
}

// --- relatives that can join the list

SetTvmAllowAddController::SetTvmAllowAddController() : UITableViewController(UITableViewStylePlain) {}

void SetTvmAllowAddController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    setTitle(QStringLiteral("添加亲友"));
    initBackButton(this);
    tableView()->setTableFooterView(new UIView(CGRectZero));
    RefreshData();
}

void SetTvmAllowAddController::viewWillAppear(bool animated)
{
    UITableViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1026添加亲友页面"));
}

void SetTvmAllowAddController::viewWillDisappear(bool animated)
{
    UITableViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1026添加亲友页面"));
}

// Keeps relatives who are not yet in the black-list manager's list. Clearing first prevents
// duplicates on a repeated call. Without a list manager no relative is filtered out; without a
// buddy manager the page stays empty.
void SetTvmAllowAddController::RefreshData()
{
    m_buddyList.clear();
    OLBuddyManager* buddies = OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr;
    OLBlackListManager* list = blackList();
    if (buddies)
        for (const OLBuddyPtr& b : buddies->buddyList())
            if (b && b->relationType() == OLBuddy::RelationRelative && !(list && list->isInBlackList(b->friendId())))
                m_buddyList.append(b);
    tableView()->reloadData();
}

UITableViewCell* SetTvmAllowAddController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("Cell");
    auto* cell = qobject_cast<AllowedTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new AllowedTableViewCell(id);
    // Gives the button its add title and makes a tap ask for confirmation. It is set on each pass,
    // before setBuddy, as in the privacy list.
    cell->setIsDeleted(false);
    cell->setBuddy(m_buddyList.value(indexPath.row()));
    return cell;
}
