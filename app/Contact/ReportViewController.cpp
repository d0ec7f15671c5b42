/*
 * Sends a report about the page's person, with the ticked row's index as its type. A tap on the
 * button starts an asynchronous request; its answer and a failure to start both end in showTip,
 * and hudWasHidden closes the page only once the tip has hidden. m_leaveAfterTip carries the
 * outcome from the answer to that moment, so it is set before each tip is shown.
 */
#include "ReportViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"

using namespace ContactStyle;

ReportViewController::ReportViewController() : BaseTableViewController(UITableViewStyleGrouped) {}

const QStringList& ReportViewController::reasons()
{
    // An entry's position is what the report sends as its type: a tick on 侵权 goes out as 2.
    // Reordering the list, or inserting before its end, changes the meaning of the numbers sent.
    static const QStringList list = {QStringLiteral("色情"), QStringLiteral("骚扰"), QStringLiteral("侵权"), QStringLiteral("其他")};
    return list;
}

void ReportViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("举报"));
    m_selectedRow = 0;
    m_leaveAfterTip = true;
    // A table that has no width yet is laid out as 320 wide; the button's flexible width then lets
    // it follow the footer when that is resized.
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    auto* footer = new UIView(CGRect(0, 0, w, kAccountButtonsTop * 2 + kAccountButtonHeight));
    m_reportButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_reportButton->setFrame(CGRect(kMargin, kAccountButtonsTop, w - 2 * kMargin, kAccountButtonHeight));
    m_reportButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_reportButton->setTitle(QStringLiteral("举报"), UIControlStateNormal);
    OLStylePrimaryButton(m_reportButton);
    m_reportButton->addTarget(this, &ReportViewController::reportButtonClicked, UIControlEventTouchUpInside);
    footer->addSubview(m_reportButton);
    tableView()->setTableFooterView(footer);
}

CGFloat ReportViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kReportRowHeight; }

UITableViewCell* ReportViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("cell"));
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("cell"));
    cell->textLabel()->setFont(reportRowFont());
    // value() gives an empty text for a row outside the list instead of failing.
    cell->textLabel()->setText(reasons().value(indexPath.row()));
    // Set in both cases, because a reused cell may still carry the tick of another row.
    cell->setAccessoryType(indexPath.row() == m_selectedRow ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void ReportViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    m_selectedRow = indexPath.row();
    tableView->reloadData();
}

void ReportViewController::reportButtonClicked()
{
    const OLBuddyPtr person = buddy(this);
    OLBuddyManager* m = OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr;
    OLError error;
    // The checks run left to right, so the person and the manager are known to exist before they
    // are used. A request that answers false is treated as failed at once.
    if (!person || !m || !m->asyncReportBuddy(person->friendId(), int(m_selectedRow), OLAsyncCallback(this, &ReportViewController::asyncReportCallback), &error)) {
        m_leaveAfterTip = false;
        showTip(QStringLiteral("举报失败"));
    }
}

void ReportViewController::asyncReportCallback(const OLAsyncResult& result)
{
    m_leaveAfterTip = result.successed();
    showTip(result.successed() ? QStringLiteral("举报成功") : QStringLiteral("举报失败"));
}

void ReportViewController::showTip(const QString& text)
{
    auto* hud = new OLProgressHUD(view()->bounds());
    hud->setMode(OLProgressHUD::Text);
    hud->setLabelText(text);
    hud->setDelegate(this);
    view()->addSubview(hud);
    hud->show(true);
    hud->hideAfter(kTipMs);
    m_matchHUD = hud;
}

void ReportViewController::hudWasHidden(OLProgressHUD* hud)
{
    hud->removeFromSuperview();
    // Deleted later rather than here, since the overlay may still be running the code that made
    // this call.
    hud->deleteLater();
    // Only the current tip ends the page's wait; an older one that goes away changes nothing.
    if (hud != m_matchHUD)
        return;
    // Cleared now because the overlay lives on until its deferred deletion, and tip() would
    // otherwise still give its text.
    m_matchHUD = nullptr;
    if (m_leaveAfterTip && navigationController())
        navigationController()->popViewControllerAnimated(true);
}
