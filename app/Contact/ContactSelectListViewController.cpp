/*
 * Shows grouped contacts in a table and keeps the tapped one until the done button passes it to
 * the delegate. Loading fills m_tableList, and the row, header and index methods all read that one
 * list, so section numbers agree between them. The grouping itself is borrowed from
 * ContactListViewController.
 */
#include "ContactSelectListViewController.h"

#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "ContactListViewController.h"
#include "ContactStyle.h"
#include "Manager/OLBuddyManager.h"

using namespace ContactStyle;

ContactSelectListViewController::ContactSelectListViewController() : BaseTableViewController(UITableViewStylePlain) {}

void ContactSelectListViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("选择联系人"));
    initBackButton(this);
    navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("完成"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnDoneClicked(); }));
    m_selectBuddyList.clear();
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    // Without a buddy manager an empty list is sorted instead. The reload below must follow this
    // assignment, because the data methods answer from m_tableList.
    m_tableList = sortContactList(m ? m->buddyList() : QList<OLBuddyPtr>());
    tableView()->setTableFooterView(new UIView(CGRectZero));
    tableView()->reloadData();
}

ContactGroupList ContactSelectListViewController::sortContactList(const QList<OLBuddyPtr>& buddies)
{
    return ContactListViewController::sortBuddyList(buddies);
}

void ContactSelectListViewController::btnDoneClicked()
{
    if (m_delegate)
        m_delegate->contactSelectViewDoneSelectBuddy(tableView(), m_selectBuddyList);
}

NSInteger ContactSelectListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    // The range test comes first because operator[] must not be given an index outside the list:
    // with 3 sections, section 3 answers 0 rows.
    return section >= 0 && section < m_tableList.size() ? m_tableList[section].contactList.size() : 0;
}

UITableViewCell* ContactSelectListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("ContactSelectCell");
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another class, so either case makes a new cell.
    auto* cell = qobject_cast<ContactBaseCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new ContactBaseCell(id);
    cell->setBuddy(m_tableList.value(indexPath.section()).contactList.value(indexPath.row()));
    return cell;
}

CGFloat ContactSelectListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return SelectList::kRowHeight; }

CGFloat ContactSelectListViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderHeight(m_tableList, section, SelectList::kHeaderHeight);
}

QString ContactSelectListViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderTitle(m_tableList, section);
}

NSInteger ContactSelectListViewController::tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger)
{
    return ContactGroupSectionForIndexTitle(m_tableList, title, -1);
}

void ContactSelectListViewController::tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const OLBuddyPtr b = m_tableList.value(indexPath.section()).contactList.value(indexPath.row());
    // Clearing comes before the null test, so a path outside the lists, which value() turns into a
    // null buddy, leaves nobody chosen.
    m_selectBuddyList.clear();
    if (b)
        m_selectBuddyList.append(b);
}
