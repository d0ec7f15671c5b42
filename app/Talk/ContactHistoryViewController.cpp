/*
 * Lists the calls with one buddy and lets the user delete one or clear them all. setBuddy fills
 * m_source with the load, remove and clear functions, and the rest of the screen reaches the
 * records through these. m_loaded holds the last answer, m_callList is what the table shows, and
 * reloadCallList copies the first into the second. Removing and clearing answer later through
 * callbacks that load the list anew. setBuddy has to come before the screen appears, or there is
 * no source to load from.
 */
#include "ContactHistoryViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Manager/OLCallManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"

#include <QMetaObject>

namespace {
// Fixed in width: formatDate cuts the text at set positions, so a change here means changing those
// too.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

ContactHistoryViewController::ContactHistoryViewController() : BaseTableViewController(UITableViewStylePlain) {}

void ContactHistoryViewController::setCallManager(OLCallManager* calls) { m_calls = calls; }

// The manager given to setCallManager wins over the factory's. The result can be null, which the
// callers test.
OLCallManager* ContactHistoryViewController::callManager() const
{
    return m_calls ? m_calls.data() : OLFactory::GetInstance()->callManager();
}

// The ids under which the buddy's calls are looked up: an empty one is left out, and when the
// friend id equals the mobile number it is listed once. Without a buddy the list is empty.
QStringList ContactHistoryViewController::peersOfBuddy() const
{
    QStringList peers;
    if (m_buddy)
        for (const QString& id : {m_buddy->friendId(), m_buddy->mobile()})
            if (!id.isEmpty() && !peers.contains(id))
                peers << id;
    return peers;
}

void ContactHistoryViewController::setBuddy(const OLBuddyPtr& buddy)
{
    m_buddy = buddy;
    // The answers come after the operation returns, as a service's would: the screen has updated its own list
    // first (delete) or waits for them (clear).
    auto answer = [this](void (ContactHistoryViewController::*completion)(const OLAsyncResult&)) {
        // Queued on this screen, so an answer still waiting when the screen is destroyed is
        // dropped. A direct call would reload the table inside tableViewCommitEditingStyle, before
        // that method tells the table to delete the row.
        QMetaObject::invokeMethod(this, [this, completion] { (this->*completion)(OLAsyncResult::success(true)); },
                                  Qt::QueuedConnection);
    };
    // The closures read m_buddy and the manager when they run, so each load sees the current
    // records.
    m_source.load = [this] {
        OLCallManager* calls = callManager();
        return calls ? OLConfluence::ofCallRecords(calls->callRecords(), peersOfBuddy()) : QList<OLConfluencePtr>();
    };
    m_source.remove = [this, answer](qint64 confluenceId) {
        if (OLCallManager* calls = callManager())
            calls->removeCallRecords({int(confluenceId)});
        answer(&ContactHistoryViewController::asyncDeleteConfluenceCallback);
    };
    m_source.clear = [this, answer] {
        if (OLCallManager* calls = callManager()) {
            QList<int> positions;
            // Collects the records afresh instead of using the shown list, so calls added since
            // the last load are cleared as well. All ids go to the manager in one call.
            for (const OLConfluencePtr& r : OLConfluence::ofCallRecords(calls->callRecords(), peersOfBuddy()))
                positions << int(r->confluenceId());
            calls->removeCallRecords(positions);
        }
        answer(&ContactHistoryViewController::asyncClearConfluenceCallback);
    };
}

void ContactHistoryViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("通话记录"));
    // No separator lines below the last row.
    tableView()->setTableFooterView(new UIView(CGRect(0, 0, 320, 0)));
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(QStringLiteral("清除"), UIBarButtonItemStylePlain, this,
                                                                [this](UIBarButtonItem*) { rightBarButtonAction(); }));
}

void ContactHistoryViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    // Loads at each appearance, so calls made while another screen was on top show up.
    requestConfluenceList();
    reloadCallList();
}

void ContactHistoryViewController::requestConfluenceList()
{
    if (!m_source.load)
        return;
    m_loaded = m_source.load();
    // The load has already returned its records, so the callback runs at once instead of being
    // queued.
    asyncGetConfluenceListCallback(OLAsyncResult::success(true));
}

void ContactHistoryViewController::reloadCallList()
{
    // Both lists hold the same record pointers, which lets tableViewCommitEditingStyle find a
    // shown record in m_loaded.
    m_callList = m_loaded;
    tableView()->reloadData();
}

void ContactHistoryViewController::asyncGetConfluenceListCallback(const OLAsyncResult& result)
{
    // A failed load shows nothing.
    if (result.successed())
        reloadCallList();
}

// After a failure m_loaded is left alone, so the old list stays on show under the error.
void ContactHistoryViewController::asyncClearConfluenceCallback(const OLAsyncResult& result)
{
    if (result.successed() && m_source.load)
        m_loaded = m_source.load();
    reloadCallList();
    if (!result.successed())
        showError(result.error());
}

// Loads again even after a failure: the row has already left both lists, and a record that was not
// removed comes back this way.
void ContactHistoryViewController::asyncDeleteConfluenceCallback(const OLAsyncResult& result)
{
    if (m_source.load)
        m_loaded = m_source.load();
    reloadCallList();
    if (!result.successed())
        showError(result.error());
}

void ContactHistoryViewController::showError(const OLError& error)
{
    // A failure without error details shows no alert.
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, error.getDescription());
    else
        (new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定"), {}))->show();
}

void ContactHistoryViewController::clearConfulence()
{
    if (m_source.clear)
        m_source.clear();
}

void ContactHistoryViewController::deleteConfulence(qint64 confluenceId)
{
    if (m_source.remove)
        m_source.remove(confluenceId);
}

void ContactHistoryViewController::rightBarButtonAction()
{
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("返回"), QStringLiteral("清除通话记录"));
    sheet->setTag(0);
    // Shown over the whole window when the view is in one, else over the view itself.
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

void ContactHistoryViewController::actionSheetClickedButtonAtIndex(UIActionSheet*, NSInteger index)
{
    // Index 0 is the clearing choice; other indexes leave the list as it is.
    if (index != 0)
        return;
    OLBIReportEvent(QStringLiteral("CONTACTER_DETAIL"), QStringLiteral("E038"));
    // The list changes only when the clearer answers.
    clearConfulence();
}

void ContactHistoryViewController::backBtnClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// Gives the time for today, "昨天" for the day before and month, day and time for older calls. With
// NOW at 14:00 on 05-10, a call at 09:15:30 that day gives "09:15:30". One at 00:00:00 on 05-09
// lies exactly 86400 seconds before midnight and still counts as yesterday, while one a second
// earlier gives "05-08 23:59". The year is not shown.
QString ContactHistoryViewController::formatDate(qint64 ms, const QDateTime& now)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(ms / 1000);
    const QString text = date.toString(kDateFormat);
    // Today's midnight is built from the first ten characters of NOW, its date part.
    const QDateTime midnight = QDateTime::fromString(now.toString(kDateFormat).left(10) + QStringLiteral(" 00:00:00"), kDateFormat);
    if (date >= midnight)
        return text.mid(11, 8);
    if (date.secsTo(midnight) <= 86400)
        return QStringLiteral("昨天");
    return text.mid(5, 11);
}

NSInteger ContactHistoryViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return NSInteger(m_callList.size());
}

UITableViewCell* ContactHistoryViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleValue1, QStringLiteral("Cell"));
    // value() gives a null record for a row outside the list, and the cell is then returned
    // unfilled.
    const OLConfluencePtr record = m_callList.value(int(indexPath.row()));
    if (!record)
        return cell;
    cell->imageView()->setImage(UIImage::imageNamed(OLConfluence::typePicture(record->recordType())));
    cell->textLabel()->setText(OLConfluence::typeText(record->recordType()));
    cell->detailTextLabel()->setText(formatDate(record->createAt()));
    cell->setNeedsLayout(); // a reused row's labels are fitted to their new texts
    return cell;
}

// Takes the record out of both lists first, then out of the source, and last removes the row. The
// table's row count comes from m_callList, so that list must already be one shorter when
// deleteRowsAtIndexPaths runs. m_loaded has to lose the record too, or a reloadCallList would
// bring it back.
void ContactHistoryViewController::tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                                               const NSIndexPath& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete || indexPath.row() >= m_callList.size())
        return;
    OLBIReportEvent(QStringLiteral("CONTACTER_DETAIL"), QStringLiteral("E037"));
    const OLConfluencePtr record = m_callList.takeAt(int(indexPath.row()));
    m_loaded.removeOne(record);
    deleteConfulence(record->confluenceId());
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
}
