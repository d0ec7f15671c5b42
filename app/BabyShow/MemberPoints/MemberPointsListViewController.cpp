/*
 * Shows the points history from the manager's list and keeps it in step with fetches and update
 * events. Requests go out through the manager; a successful reply or an event leads to
 * refreshMemberPointsList, which reads the manager's list again and hands it to showEntries to
 * sort and draw. The table's data source methods read only m_memberPointsList, the sorted copy
 * made there. m_showsInviteCode decides how layoutParts splits the height between the panel, the
 * list or tip, and the bottom bar.
 */
#include "MemberPointsListViewController.h"

#include "BabyShow/MemberPoints/MemberPointsStyle.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/UIViewController+MemberPoints.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIClock.h"
#include "uikit/UILayoutView.h"

#include <algorithm>

using namespace MemberPointsStyle;

namespace {

const QString kCellId = QStringLiteral("memberPointsCell");

// Looked up on each use and null when there is no factory, so callers test the result before using
// it.
OLMemberPointsManager* points() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->memberPointsManager() : nullptr; }

// Null when the factory, the account manager or the account itself is absent; callers handle that
// case.
OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr;
    return accounts ? accounts->account() : nullptr;
}

} // namespace

MemberPointsListViewController::MemberPointsListViewController() = default;

MemberPointsListViewController::~MemberPointsListViewController()
{
    // The event was given a pointer to this screen in viewDidLoad, so it is detached before the
    // object goes; otherwise a later update would call into a deleted screen.
    if (OLMemberPointsManager* m = points())
        m->eventMemberPointsListUpdate().detachEvent(this);
}

// The root lays the parts out whenever its size changes.
void MemberPointsListViewController::loadView() { setView(new UILayoutView([this] { layoutParts(); })); }

void MemberPointsListViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("我的积分"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());

    m_tableview = new UITableView(view()->bounds(), UITableViewStylePlain);
    m_tableview->setDataSource(this);
    m_tableview->setDelegate(this);
    m_tableview->setTableFooterView(new UIView);
    view()->addSubview(m_tableview);

    m_viewTip = new UIView;
    m_imgviewTipIcon = new UIImageView(UIImage::imageNamed(QStringLiteral("memberpoints_tip_empty")));
    m_imgviewTipIcon->setFrame(CGRect(0, kTipTop, kTipIcon, kTipIcon));
    m_viewTip->addSubview(m_imgviewTipIcon);
    m_tipLabel = new UILabel;
    m_tipLabel->setText(QStringLiteral("还没有积分记录，邀请亲友加入就能赚积分"));
    m_tipLabel->setNumberOfLines(0);
    m_tipLabel->setTextAlignment(NSTextAlignmentCenter);
    m_tipLabel->setFont(tipFont());
    m_tipLabel->setTextColor(tipTextColor());
    m_viewTip->addSubview(m_tipLabel);
    m_viewTip->setHidden(true);
    view()->addSubview(m_viewTip);

    m_viewInputInviteCode = new UIView;
    m_viewInputInviteCode->setBackgroundColor(panelBackground());
    auto* note = new UILabel;
    // No member keeps this label; layoutParts finds it again by this tag, so the two values must
    // agree.
    note->setTag(1);
    note->setText(QStringLiteral("新用户首日可填写亲友的邀请码"));
    note->setFont(panelFont());
    note->setTextColor(panelTextColor());
    m_viewInputInviteCode->addSubview(note);
    m_btnInputInviteCode = UIButton::buttonWithType(UIButtonTypeCustom);
    OLStylePrimaryButton(m_btnInputInviteCode);
    m_btnInputInviteCode->setTitle(QStringLiteral("填写邀请码"), UIControlStateNormal);
    m_btnInputInviteCode->titleLabel()->setFont(panelFont());
    m_btnInputInviteCode->addTarget(this, &MemberPointsListViewController::btnInputInviteCodeClicked, UIControlEventTouchUpInside);
    m_viewInputInviteCode->addSubview(m_btnInputInviteCode);
    m_viewInputInviteCode->setHidden(true);
    view()->addSubview(m_viewInputInviteCode);

    m_viewInviteGetPoints = new UIView;
    m_viewInviteGetPoints->setBackgroundColor(barBackground());
    m_viewInviteGetPoints->layer()->setBorderWidth(OLSpacing::kHairline);
    m_viewInviteGetPoints->layer()->setBorderColor(barLine());
    m_btnInvite = UIButton::buttonWithType(UIButtonTypeCustom);
    OLStylePrimaryButton(m_btnInvite);
    m_btnInvite->setTitle(QStringLiteral("邀请亲友赚积分"), UIControlStateNormal);
    m_btnInvite->addTarget(this, &MemberPointsListViewController::btnInviteClicked, UIControlEventTouchUpInside);
    m_viewInviteGetPoints->addSubview(m_btnInvite);
    view()->addSubview(m_viewInviteGetPoints);

    // The pull-up control below the rows loads more; the table pulled down does nothing.
    m_pull = std::make_unique<OLPullControls>(m_tableview, [this](OLRefreshView* control) {
        // A header pull is ended at once without a request, so only the footer leads to a fetch.
        if (control->isHeader())
            return m_pull->done();
        requestMemberPointsMoreList();
    });
    m_pull->header()->setHidden(true);

    // Attached before the first request, so an update raised by that fetch is not missed.
    if (OLMemberPointsManager* m = points())
        m->eventMemberPointsListUpdate().attachEvent(this, &MemberPointsListViewController::onMemberPointsListUpdate);
    // m_pull has to exist by now, because the reply and showEntries both use it without a null
    // check.
    requestMemberPointsList();
    // Draws what the manager already holds without waiting for the reply. If that is nothing, the
    // tip shows until entries arrive.
    refreshMemberPointsList();
}

void MemberPointsListViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // Checked on each appearance, so the panel is gone when the user comes back after the first
    // day has ended; no timer hides it while the screen stays open.
    showInputInviteCodeView();
}

// Null until viewDidLoad has created the pull controls.
OLRefreshView* MemberPointsListViewController::refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }

bool MemberPointsListViewController::inFirstDay(qint64 registerTimeMs, qint64 nowSeconds)
{
    // The registration time is in milliseconds and is cut to whole seconds first. Registered at
    // 1000999 ms, which becomes 1000 s, a user still counts at 87399 s (difference 86399) but not
    // at 87400 s. A clock behind the registration time gives a negative difference, which also
    // counts.
    return nowSeconds - registerTimeMs / 1000 <= 86399;
}

void MemberPointsListViewController::showInputInviteCodeView()
{
    const OLAccountPtr account = ownAccount();
    // Without an account the panel stays hidden.
    layoutInviteCodePanel(account && inFirstDay(account->registerTime(), UIClock::currentDateTime().toSecsSinceEpoch()));
}

void MemberPointsListViewController::layoutInviteCodePanel(bool shown)
{
    // The choice is stored rather than passed on, so later layouts caused by a size change keep
    // the panel as it was.
    m_showsInviteCode = shown;
    layoutParts();
}

void MemberPointsListViewController::layoutParts()
{
    // The root view can ask for a layout before viewDidLoad has created the table.
    if (!m_tableview)
        return;
    const CGRect b = view()->bounds();
    // The panel takes its height from the top of the list instead of covering rows. With a panel
    // of 50 and a bar of 60, a view 600 high leaves 490 for the list, or 540 when the panel is
    // hidden.
    const CGFloat top = m_showsInviteCode ? kPanelHeight : 0;
    m_viewInputInviteCode->setHidden(!m_showsInviteCode);
    m_viewInputInviteCode->setFrame(CGRect(0, 0, b.width(), kPanelHeight));
    if (auto* note = qobject_cast<UILabel*>(m_viewInputInviteCode->viewWithTag(1)))
        note->setFrame(CGRect(kMargin, 0, std::max<CGFloat>(0, b.width() - 2 * kMargin - kPanelButtonWidth - kGap), kPanelHeight));
    m_btnInputInviteCode->setFrame(CGRect(b.width() - kMargin - kPanelButtonWidth, (kPanelHeight - kPanelButtonHeight) / 2,
                                          kPanelButtonWidth, kPanelButtonHeight));
    const CGFloat height = std::max<CGFloat>(0, b.height() - top - kBarHeight);
    static_cast<UIView*>(m_tableview)->setFrame(CGRect(0, top, b.width(), height));
    // The tip gets the same frame as the table because showTip swaps one for the other.
    m_viewTip->setFrame(CGRect(0, top, b.width(), height));
    m_imgviewTipIcon->setFrame(CGRect((b.width() - kTipIcon) / 2, kTipTop, kTipIcon, kTipIcon));
    m_tipLabel->setFrame(CGRect(kMargin, kTipTop + kTipIcon + kGap, std::max<CGFloat>(0, b.width() - 2 * kMargin), kTipTextHeight));
    m_viewInviteGetPoints->setFrame(CGRect(0, b.height() - kBarHeight, b.width(), kBarHeight));
    m_btnInvite->setFrame(CGRect(kMargin, (kBarHeight - kBarButtonHeight) / 2, std::max<CGFloat>(0, b.width() - 2 * kMargin), kBarButtonHeight));
}

void MemberPointsListViewController::requestMemberPointsList()
{
    const OLAccountPtr account = ownAccount();
    OLError error;
    // With no account the request carries an empty user id.
    if (OLMemberPointsManager* m = points())
        m->asyncGetMemberPointsList(account ? account->userId() : QString(), kFirstPage,
                                    OLAsyncCallback(this, &MemberPointsListViewController::asyncGetMembmerPointsListCallback), &error);
}

void MemberPointsListViewController::requestMemberPointsMoreList()
{
    const OLAccountPtr account = ownAccount();
    OLError error;
    if (OLMemberPointsManager* m = points())
        m->asyncGetMemberPointsMoreList(account ? account->userId() : QString(), kMorePage,
                                        OLAsyncCallback(this, &MemberPointsListViewController::asyncGetMembmerPointsListCallback), &error);
    else
        m_pull->done();
}

// Serves both the first fetch and the fetch for more. The result is used only for success or
// failure; the entries come from the manager's list.
void MemberPointsListViewController::asyncGetMembmerPointsListCallback(const OLAsyncResult& result)
{
    if (result.successed())
        refreshMemberPointsList();
    else
        m_pull->done(); // a failed fetch ends the control: nothing else will
}

// The notification's content is ignored, since the manager's list is read again in full.
void MemberPointsListViewController::onMemberPointsListUpdate(const OLNotification&) { refreshMemberPointsList(); }

QList<OLMemberPointPtr> MemberPointsListViewController::sortMemberPointsList(QList<OLMemberPointPtr> list)
{
    // Null entries go first because the comparison below dereferences both sides.
    list.removeAll(nullptr);
    // The strict comparison together with the stable sort keeps ties in place: times 5, 9, 5
    // become 9, then the first 5, then the second.
    std::stable_sort(list.begin(), list.end(),
                     [](const OLMemberPointPtr& a, const OLMemberPointPtr& b) { return a->createTime() > b->createTime(); });
    return list;
}

void MemberPointsListViewController::refreshMemberPointsList()
{
    OLMemberPointsManager* m = points();
    // A missing manager counts as an empty history, so the tip is shown.
    showEntries(m ? m->memberPointsList() : QList<OLMemberPointPtr>());
}

void MemberPointsListViewController::showEntries(const QList<OLMemberPointPtr>& entries)
{
    m_pull->done();
    // The sorted list must be in place before reloadData, because the table asks this object for
    // its row count and cells from it.
    m_memberPointsList = sortMemberPointsList(entries);
    m_tableview->reloadData();
    showTip(m_memberPointsList.isEmpty());
}

void MemberPointsListViewController::showTip(bool show)
{
    // Centred again by the tip's present width, so the icon is in the middle when the tip becomes
    // visible.
    m_imgviewTipIcon->setFrame(CGRect((m_viewTip->bounds().width() - kTipIcon) / 2, kTipTop, kTipIcon, kTipIcon));
    m_viewTip->setHidden(!show);
    m_tableview->setHidden(show);
}

NSInteger MemberPointsListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return NSInteger(m_memberPointsList.size());
}

CGFloat MemberPointsListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

UITableViewCell* MemberPointsListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Yields null both when there is no cell to reuse and when the reused cell is of another
    // class; a new one is made in either case.
    auto* cell = qobject_cast<MemberPointsViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new MemberPointsViewCell(kCellId);
    if (indexPath.row() >= 0 && indexPath.row() < m_memberPointsList.size())
        cell->setMemberPoint(m_memberPointsList.at(int(indexPath.row())));
    return cell;
}

void MemberPointsListViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // value() gives a null entry for a row outside the list, where at() would require a valid
    // index.
    const OLMemberPointPtr entry = m_memberPointsList.value(int(indexPath.row()));
    // Only entries of type 1 lead on to a relative's page; a tap on another row just clears the
    // selection.
    if (!entry || entry->type() != 1)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(this, entry->inviteUserId());
}

void MemberPointsListViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The table has this delegate before m_pull is created in viewDidLoad, so a scroll event may
    // come while it is still null.
    if (m_pull)
        m_pull->scrolled(scrollView);
}

void MemberPointsListViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

void MemberPointsListViewController::btnInviteClicked() { doMemberPointsInvite(this, this); }

void MemberPointsListViewController::btnInputInviteCodeClicked()
{
    UIViewController* entry = UIStoryboard::storyboardWithName(QStringLiteral("MemberPoints"))
                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("memberPointsInputInviteCode"));
    // Once pushed, the new screen belongs to the navigation stack. If it cannot be pushed it is
    // deleted here so that it does not leak; deleting null does nothing.
    if (entry && navigationController())
        navigationController()->pushViewController(entry, true);
    else
        delete entry;
}

void MemberPointsListViewController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                                    MessageComposeResult result)
{
    OLInviteSheetFinished(controller, result);
}
