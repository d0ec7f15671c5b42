/*
 * Draws one of two lists in a single table, the recommended groups or the user's own, and picks
 * the header notice that suits the chosen type. The base class sends the requests and keeps the
 * lists; answers come back through myGroupsFailed, recommendedRefreshed and RefreshData.
 * RefreshData copies the lists, lays the header out anew and reloads the rows, which the table
 * then reads through shown() and groupAt(). The type has to be set before the view loads, since
 * the first RefreshData already branches on it and setType redraws nothing.
 */
#include "GroupListVController.h"

#include "Common/commentHeadView.h"
#include "Group/GroupStyle.h"

using namespace GroupStyle;

namespace {
CGFloat screenWidth() { return UIScreen::mainScreen()->bounds().width(); }
} // namespace

void GroupListVController::viewDidLoad()
{
    // The header views are built before the base viewDidLoad because that one calls RefreshData,
    // which leaves the table untouched while m_head is null.
    const CGFloat w = screenWidth();
    m_head = new UIView(CGRect(0, 0, w, 0.01));
    m_headMine = makeNotice(QStringLiteral("你还没有加入任何群\n创建一个属于你们家的群吧"), QStringLiteral("创建群"),
                            &GroupListsBase::btnCreateGroup, kListHeaderNoAreaHeight, &m_create);
    m_headComm = makeNotice(QStringLiteral("还不知道你在哪里\n设置你的地区，看看附近的群吧"), QStringLiteral("设置地区"),
                            &GroupListsBase::btnSettingMyAddr, kListHeaderNoAreaHeight, &m_address);
    m_head->addSubview(m_headMine);
    m_head->addSubview(m_headComm);
    GroupListsBase::viewDidLoad();
    tableView()->setTableHeaderView(m_head);
}

void GroupListVController::RefreshData()
{
    // Comes first, since the branches below and hasArea() read the copied lists.
    takeLists();
    if (!m_head)
        return;
    const CGFloat w = screenWidth();
    m_head->setClipsToBounds(true);
    // Everything starts hidden and flat, so a branch turns on just what it needs and nothing stays
    // from the former state.
    m_head->setHidden(true);
    m_headMine->setHidden(true);
    m_headComm->setHidden(true);
    m_head->setFrame(CGRect(0, 0, w, 0.01));
    if (m_type == kMine && m_myGroups.isEmpty()) {
        m_head->setHidden(false);
        m_head->setFrame(CGRect(0, 0, w, UIScreen::mainScreen()->bounds().height() - kListHeaderEmptyInset));
        m_headMine->setHidden(false);
    } else if (m_type == kRecommended) {
        m_head->setHidden(false);
        if (!m_addr) {
            m_addr = commentHeadView::createView(QString());
            m_addr->setFrame(CGRect(0, 0, w, m_addr->frame().height()));
            m_addr->setBackgroundColor(listBackground());
            m_addr->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            m_head->insertSubviewAtIndex(m_addr, 0);
        }
        if (hasArea()) {
            m_head->setFrame(CGRect(0, 0, w, kListHeaderAreaHeight));
        } else {
            m_head->setFrame(CGRect(0, 0, w, kListHeaderNoAreaHeight));
            m_headComm->setFrame(CGRect(0, commentHeadView::kHeight, w, kListHeaderNoAreaHeight - commentHeadView::kHeight));
            m_headComm->setHidden(false);
        }
    }
    // Assigned again after the frame change, because a UIKit table takes the header's height at
    // the assignment.
    tableView()->setTableHeaderView(m_head);
    tableView()->reloadData();
}

void GroupListVController::asyncRequestDataRefresh()
{
    if (m_type == kRecommended)
        requestRefreshCommentGroupList();
    else
        requestMyGroupList();
}

void GroupListVController::asyncRequestDataMore()
{
    if (m_type == kMine)
        requestMyGroupList();
    else
        requestMoreCommentGroupList();
}

void GroupListVController::myGroupsFailed()
{
    RefreshData();
    performBlock(this, [this] { refreshDone(); }, 0.2); // the target guards the call
}

void GroupListVController::recommendedRefreshed(bool succeeded)
{
    if (succeeded)
        RefreshData();
    refreshDone();
}

NSInteger GroupListVController::tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section)
{
    return tableView == this->tableView() && section == 0 ? shown().size() : 0;
}

UITableViewCell* GroupListVController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The group first: it tells whether the row is a recommended one (arguments have no order of evaluation).
    bool recommended = false;
    const OLGroupPtr group = groupAt(indexPath, &recommended);
    return groupCell(tableView, group, recommended);
}

OLGroupPtr GroupListVController::groupAt(const NSIndexPath& indexPath, bool* recommended) const
{
    *recommended = m_type == kRecommended;
    if ((m_type != kRecommended && m_type != kMine) || indexPath.section() != 0)
        return nullptr;
    // value() answers a null group for a row past the end, so a stale index path gives no group
    // instead of an assertion.
    return shown().value(indexPath.row());
}
