#pragma once
// "历史记录": the user's calls and messages by day, newest first, with a second tab for missed calls only. A run
// of neighbouring entries with the same person and kind is one row with a count. A row opens the person's page
// (or, for a message, the chat); its dial button calls the person back with video.
//
// The entries come from a record source (by default the signed-in user's call records; with none both tabs show
// their empty texts and the bar has no clear or edit button). In editing mode ("编辑") every row shows its delete
// button; deleting a row hands the ids of its merged entries to the record remover (by default the call records
// that gave them go) and reads the source again.
#include "CombineHisRecord.h"
#include "OLHistory.h"
#include "uikit/UIKit.h"

#include <QDateTime>
#include <QHash>
#include <functional>

class OLAsyncResult;
class OLNotification;

class HistoryListViewController : public UITableViewController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    using Sections = QStringList;
    using Rows = QHash<QString, QList<CombineHisRecordPtr>>;

    HistoryListViewController();
    ~HistoryListViewController() override;

    void setRecordSource(std::function<QList<OLHistoryPtr>()> source) { m_source = std::move(source); }
    void setRecordRemover(std::function<void(const QList<qint64>& historyIds)> remover) { m_remover = std::move(remover); }

    void viewDidLoad() override;

    // Groups LIST into day sections (newest first) of merged rows.
    static void initRecordSection(Sections& sections, Rows& rows, QList<OLHistoryPtr> list);
    static QList<OLHistoryPtr> getNotAnswerRecordFromHisList(const QList<OLHistoryPtr>& list);
    // "今天", "昨天" or the day key itself, as seen at NOW.
    static QString getSectionText(const QString& dayKey, const QDateTime& now = QDateTime::currentDateTime());
    static QString getHisTypeIconString(int historyType);
    // The day key "yyyy年MM月dd日" and the time "HH:mm" of a time in milliseconds (the device's time zone).
    static QString getSubDateString(qint64 ms);
    static QString getTimeString(qint64 ms);

    // Actions.
    void clearButtonClicked();
    void editButtonClicked();
    void allOrNotAnswerValueChanged();
    void dialRow(const NSIndexPath& indexPath);
    void onHistoryChanged();
    void alertViewClickedButtonAtIndex(UIAlertView*, NSInteger) override {}
    void asyncClearHistoryCallback(const OLAsyncResult& result);
    void asyncDeleteHistoryCallback(const OLAsyncResult& result);

    CombineHisRecordPtr getComHisRecord(const NSIndexPath& indexPath) const;
    QString callMobileNo() const { return m_callMobileNo; }
    bool isEdit() const { return m_isEdit; }

    UISegmentedControl* recordSegment = nullptr;
    UILabel* emptyRecordLabel = nullptr;
    UIView* emptyRecordView = nullptr;

    NSInteger numberOfSectionsInTableView(UITableView*) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override { return 24; }
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger) override { return 0; }
    UIView* tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    QString tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&) override
    {
        return QStringLiteral("删除");
    }
    void tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;

private:
    void initHisDataStructure();
    void updateEmptyState();
    const Sections& sections() const;
    const Rows& rows() const;
    void onBuddysInfoChanged(const OLNotification&);

    std::function<QList<OLHistoryPtr>()> m_source;
    std::function<void(const QList<qint64>&)> m_remover;
    Sections m_recordSec, m_notAnsRecordSec;
    Rows m_recordDic, m_notAnsRecordDic;
    bool m_isEdit = false;
    QString m_callMobileNo;
    QPointer<UIBarButtonItem> m_copyClearBtn, m_copyEditBtn;
};
