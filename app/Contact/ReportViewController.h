#pragma once
// The report page ("ReportViewController" of "Contact", opened only by a person's profile page): four reasons, one
// ticked (the first when the page opens), and the button "举报" that sends the report of the person with the ticked
// reason (its row is the report type). The answer shows for a second: "举报成功" and the page closes, or
// "举报失败" and the page stays with its choice, so the user can send again.
#include "Common/BaseViewController.h"

class OLAsyncResult;

class ReportViewController : public BaseTableViewController {
    Q_OBJECT
public:
    static constexpr qint64 kTipMs = 1000;

    ReportViewController();

    static const QStringList& reasons();
    NSInteger selectedRow() const { return m_selectedRow; }
    UIButton* reportButton() const { return m_reportButton; }
    // The tip on show, empty when none.
    QString tip() const { return m_tip; }

    void viewDidLoad() override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return reasons().size(); }
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger) override { return QStringLiteral("举报原因"); }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    void reportButtonClicked();
    void asyncReportCallback(const OLAsyncResult& result);

private:
    void showTip(const QString& text);
    void hudWasHidden(quint64 tip);

    NSInteger m_selectedRow = 0;
    bool m_leaveAfterTip = true;
    QString m_tip;
    quint64 m_tipCount = 0;
    UIButton* m_reportButton = nullptr;
};
