/*
 * Lists the flower records of one contest entry and keeps a title with their sum above the rows. A
 * fetch passes through asyncRequestDataRefresh to cbGetFlower, which hands a successful answer to
 * showList; that replaces the whole list and redraws title and rows together. The share has to be
 * set before the view loads, since viewDidLoad starts the first fetch and without a share none
 * goes out.
 */
#include "FlowerRecevieVC.h"

#include "BabyShow/SendFlower/SendFlowerStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLFlowerManager.h"

using namespace SendFlowerStyle;

FlowerRecevieVC::FlowerRecevieVC() : BaseDragTableVC(UITableViewStylePlain) {}

void FlowerRecevieVC::viewDidLoad()
{
    BaseDragTableVC::viewDidLoad();
    setTitle(QStringLiteral("收到的鲜花"));
    m_labelTile = new UILabel(CGRect(0, 0, view()->bounds().width(), kTitleHeight));
    m_labelTile->setTextAlignment(NSTextAlignmentCenter);
    m_labelTile->setFont(listTitleFont());
    m_labelTile->setTextColor(listTitleColor());
    m_labelTile->setBackgroundColor(listTitleBackground());
    m_labelTile->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    tableView()->setTableHeaderView(m_labelTile);
    // Draws the title for the still empty list, so its blank stands there while the fetch is under
    // way.
    refreshData();
    asyncRequestDataRefresh();
}

// Adds up the counts and skips null records. Counts of 5, 2 and 9 give "总共收到了16朵鲜花"; an empty list
// gives the blank, while records that sum to nothing give 0.
QString FlowerRecevieVC::titleText(const QList<OLFlowerPtr>& list)
{
    qint64 sum = 0;
    for (const OLFlowerPtr& f : list)
        if (f)
            sum += f->todaySendToFriendCount();
    return QStringLiteral("总共收到了%1朵鲜花").arg(list.isEmpty() ? QStringLiteral(" ") : QString::number(sum));
}

void FlowerRecevieVC::asyncRequestDataRefresh()
{
    OLFlowerManager* flowers = OLFactory::GetInstance()->flowerManager();
    if (!flowers || !m_share)
        return;
    // The answer can arrive after the screen is gone; the tracked pointer then drops it.
    QPointer<FlowerRecevieVC> self(this);
    flowers->asyncGetReviceFlowerRefresh(m_share, OLFlowerManager::kPostFlowersPage, OLAsyncCallback([self](const OLAsyncResult& r) {
        if (self)
            self->cbGetFlower(r);
    }));
}

void FlowerRecevieVC::cbGetFlower(const OLAsyncResult& result)
{
    // Comes before the answer is looked at, so a failed fetch ends the refresh as well.
    refreshDone();
    if (const auto list = SendFlowerCell::listOfAnswer(this, result))
        showList(*list);
}

void FlowerRecevieVC::showList(const QList<OLFlowerPtr>& list)
{
    m_flowers = list;
    refreshData();
}

void FlowerRecevieVC::refreshData()
{
    if (m_labelTile)
        m_labelTile->setText(titleText(m_flowers));
    tableView()->reloadData();
}

NSInteger FlowerRecevieVC::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return NSInteger(m_flowers.size()); }

UITableViewCell* FlowerRecevieVC::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    return SendFlowerCell::dequeue(tableView, m_flowers.value(int(indexPath.row())));
}

CGFloat FlowerRecevieVC::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

CGFloat FlowerRecevieVC::tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return 0.01; }

void FlowerRecevieVC::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}
