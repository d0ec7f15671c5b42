/*
 * Drives a plain table from a single list of flower records. viewDidLoad sets up the pull controls
 * and starts a fetch; asyncRefreshData asks the flower manager, and fetched ends the pull and
 * hands a usable answer to showList, which swaps m_flowserList and reloads the rows. The scroll
 * callbacks pass the table's movement to the pull controls, which start the next fetch.
 */
#include "SendFlowersVC.h"

#include "BabyShow/SendFlower/SendFlowerStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLFlowerManager.h"

SendFlowersVC::SendFlowersVC() : UITableViewController(UITableViewStylePlain) {}

// The pull controls go with the screen (they live in the table view, which the controls' owner outlives).
SendFlowersVC::~SendFlowersVC() = default;

void SendFlowersVC::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    setTitle(QStringLiteral("送出的鲜花"));
    // Both pulls fetch the whole list again: the service answers it in one page.
    m_pull = std::make_unique<OLPullControls>(tableView(), [this](OLRefreshView*) { asyncRefreshData(); });
    asyncRefreshData();
}

void SendFlowersVC::asyncRefreshData()
{
    OLFlowerManager* flowers = OLFactory::GetInstance()->flowerManager();
    if (!flowers)
        return;
    // The answer may arrive after the screen is gone; the guarded pointer is null by then and the
    // answer is dropped.
    QPointer<SendFlowersVC> self(this);
    flowers->asyncGetMySendFlowerList(kHotMomCategory, OLAsyncCallback([self](const OLAsyncResult& r) {
        if (self)
            self->fetched(r);
    }));
}

void SendFlowersVC::fetched(const OLAsyncResult& result)
{
    // The pull ends before the answer is examined, so a failed fetch stops it too.
    if (m_pull)
        m_pull->done();
    if (const auto list = SendFlowerCell::listOfAnswer(this, result))
        showList(*list);
}

void SendFlowersVC::showList(const QList<OLFlowerPtr>& list)
{
    m_flowserList = list;
    tableView()->reloadData();
}

NSInteger SendFlowersVC::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return NSInteger(m_flowserList.size()); }

UITableViewCell* SendFlowersVC::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // value() yields a null record for a row past the end, where at() would assert.
    return SendFlowerCell::dequeue(tableView, m_flowserList.value(int(indexPath.row())));
}

CGFloat SendFlowersVC::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return SendFlowerStyle::kRowHeight; }

CGFloat SendFlowersVC::tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return 0.01; }

void SendFlowersVC::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void SendFlowersVC::scrollViewDidScroll(UIScrollView* sv)
{
    // m_pull is empty until viewDidLoad has made it; scroll calls before that are ignored.
    if (m_pull)
        m_pull->scrolled(sv);
}

void SendFlowersVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}
