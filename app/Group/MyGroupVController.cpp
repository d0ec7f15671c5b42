/*
 * Shows the user's own groups and the recommended ones as two sections of one table, with a notice
 * above when there is no own group and one below when no area is known. RefreshData fetches both
 * lists through takeLists, sizes the notices and reloads. Later calls read those members, and
 * groupAt is the one place that maps a row to its group.
 */
#include "MyGroupVController.h"

#include "Common/commentHeadView.h"
#include "Group/GroupStyle.h"

using namespace GroupStyle;

void MyGroupVController::viewDidLoad()
{
    // The notices are made before the base class loads, because RefreshData lays nothing out while
    // m_head is null.
    setTitle(QStringLiteral("我的群"));
    m_head = makeNotice(QStringLiteral("你还没有加入任何群\n创建一个属于你们家的群吧"), QStringLiteral("创建群"),
                        &GroupListsBase::btnCreateGroup, kMineEmptyHeight, &m_create);
    m_foot = makeNotice(QStringLiteral("还不知道你在哪里\n设置你的地区，看看附近的群吧"), QStringLiteral("设置地区"),
                        &GroupListsBase::btnSettingMyAddr, kMineNoAreaHeight, &m_address);
    GroupListsBase::viewDidLoad();
}

void MyGroupVController::RefreshData()
{
    takeLists();
    // The lists are taken even when there is no notice yet, so the row counts are already current.
    if (!m_head)
        return;
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    m_head->setHidden(!m_myGroups.isEmpty());
    // Hiding alone would leave a gap, since a hidden table header keeps its height; hence the zero
    // height.
    m_head->setFrame(CGRect(0, 0, w, m_myGroups.isEmpty() ? kMineEmptyHeight : 0));
    m_foot->setHidden(hasArea());
    m_foot->setFrame(CGRect(0, 0, w, hasArea() ? 0 : kMineNoAreaHeight));
    // Assigning the header and footer again makes the table take over their changed heights.
    tableView()->setTableHeaderView(m_head);
    tableView()->setTableFooterView(m_foot);
    tableView()->reloadData();
}

// A failed refresh leaves the lists as they are and ends the pull control after 0.2 seconds.
void MyGroupVController::myGroupsFailed() { performBlock(this, [this] { refreshDone(); }, 0.2); }

void MyGroupVController::recommendedRefreshed(bool)
{
    RefreshData();
    refreshDone();
}

NSInteger MyGroupVController::tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section)
{
    if (tableView != this->tableView())
        return 0;
    return section == 0 ? m_myGroups.size() : m_commentGroups.size();
}

UITableViewCell* MyGroupVController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The group first: it tells whether the row is a recommended one (arguments have no order of evaluation).
    bool recommended = false;
    const OLGroupPtr group = groupAt(indexPath, &recommended);
    return groupCell(tableView, group, recommended);
}

UIView* MyGroupVController::tableViewViewForHeaderInSection(UITableView*, NSInteger section)
{
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    if (section == 0) {
        if (!m_firstHead)
            m_firstHead = new UIView(CGRect(0, 0, w, 1));
        return m_firstHead;
    }
    if (section == 1) {
        if (!m_commHead)
            m_commHead = commentHeadView::createView(QString());
        return m_commHead;
    }
    return nullptr;
}

CGFloat MyGroupVController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return section == 1 ? commentHeadView::kHeight : 1;
}

OLGroupPtr MyGroupVController::groupAt(const NSIndexPath& indexPath, bool* recommended) const
{
    *recommended = indexPath.section() == 1;
    // value() yields a null group for a row past the end of the list, where indexing would be
    // invalid.
    if (indexPath.section() == 0)
        return m_myGroups.value(indexPath.row());
    if (indexPath.section() == 1)
        return m_commentGroups.value(indexPath.row());
    return nullptr;
}
