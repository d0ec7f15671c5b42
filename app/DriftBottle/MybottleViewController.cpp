/*
 * Shows the user's bottles in a table that reads its row count and contents from one list. Loading
 * fills that list from the bottle manager's present one and draws it, then asks the manager for a
 * fresh list, whose callback replaces the first and draws again. Whoever changes the list must
 * reload the table afterwards, as setting it does not do so.
 */
#include "MybottleViewController.h"

#include "Base/OLFactory.h"
#include "DriftBottle/DriftBottleStyle.h"
#include "DriftBottle/MybottleCell.h"
#include "Manager/OLBottleManager.h"
#include "OrvaleFaceAppDelegate.h"

MybottleViewController::MybottleViewController() : BaseTableViewController(UITableViewStylePlain) {}

void MybottleViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("我的瓶子"));
    initBackButton(this);
    if (OLBottleManagerDelegate* bottles = OLFactory::GetInstance()->bottleManager())
        m_tableList = bottles->bottleList();
    tableView()->reloadData();
    requestBottleList();
}

void MybottleViewController::requestBottleList()
{
    OLError error;
    if (OLBottleManagerDelegate* bottles = OLFactory::GetInstance()->bottleManager())
        bottles->AsyncListBottle(OLAsyncCallback(this, &MybottleViewController::asyncGetBottleListCallback), &error);
}

void MybottleViewController::asyncGetBottleListCallback(const OLAsyncResult& result)
{
    // A failed request leaves the rows already on screen as they are.
    if (!result.successed())
        return;
    m_tableList = result.result().value<QList<OLBottlePtr>>();
    tableView()->reloadData();
}

UITableViewCell* MybottleViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("MybottleCell");
    // Null when no cell waits for reuse or the waiting one has another class; a new cell is made
    // in both cases.
    auto* cell = qobject_cast<MybottleCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new MybottleCell(id);
    // The list can be replaced before the table reloads, so a row asked for in between may lie
    // past its end and must not be read.
    if (indexPath.row() < m_tableList.size())
        cell->setBottle(m_tableList.at(indexPath.row()));
    return cell;
}

CGFloat MybottleViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return DriftBottleStyle::kRowHeight;
}

void MybottleViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Deselected first, so the row is no longer highlighted when the user comes back from the
    // chat.
    tableView->deselectRowAtIndexPath(indexPath, true);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app && indexPath.row() < m_tableList.size())
        app->makeChatUserId(this, m_tableList.at(indexPath.row())->friendId());
}
