#pragma once
// The report page ("ReportViewController" of "Contact", opened only by a person's profile page): four reasons, one
// ticked (the first when the page opens), and the button "举报" that sends the report of the person with the ticked
// reason (its row is the report type). The answer shows for a second as a tip overlay over the page: "举报成功"
// and the page closes once the tip has gone, or "举报失败" and the page stays with its choice, so the user can
// send again. The library's own error text is never shown.
#include "Common/BaseViewController.h"
#include "Common/ui/OLProgressHUD.h"

#include <QPointer>

class OLAsyncResult;

class ReportViewController : public BaseTableViewController, public OLProgressHUDDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kTipMs = 1000;

    ReportViewController();

    static const QStringList& reasons();
    NSInteger selectedRow() const { return m_selectedRow; }
    UIButton* reportButton() const { return m_reportButton; }
    // The tip on show (its overlay, and its text), none when no tip shows.
    OLProgressHUD* matchHUD() const { return m_matchHUD.data(); }
    QString tip() const { return m_matchHUD ? m_matchHUD->labelText() : QString(); }

    void viewDidLoad() override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return reasons().size(); }
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger) override { return QStringLiteral("举报原因"); }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    void reportButtonClicked();
    void asyncReportCallback(const OLAsyncResult& result);

    // OLProgressHUDDelegate: a tip has gone.
    void hudWasHidden(OLProgressHUD* hud) override;

private:
    void showTip(const QString& text);

    NSInteger m_selectedRow = 0;
    bool m_leaveAfterTip = true;
    QPointer<OLProgressHUD> m_matchHUD;
    UIButton* m_reportButton = nullptr;
};
