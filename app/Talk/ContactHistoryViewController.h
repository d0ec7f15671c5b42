#pragma once
// The call records of one person: outgoing, incoming and missed calls, becoming friends and invitations, newest
// as the source gives them, with the time of each ("HH:mm:ss" today, "昨天", else "MM-dd HH:mm"). A swipe deletes
// one record at once; the bar's clear menu asks the clearer to clear them all and reloads on its answer.
//
// The records come from a record source (none by default: the list is empty); deleting and clearing go to the
// source's operations, which answer through the completions below. The profile screen hands over a person
// (setBuddy): the source is then the kept call records with that person.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "OLConfluence.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

class OLAsyncResult;
class OLCallManager;
class OLError;

class ContactHistoryViewController : public BaseTableViewController, public UIActionSheetDelegate {
    Q_OBJECT
public:
    struct RecordSource {
        std::function<QList<OLConfluencePtr>()> load;
        std::function<void(qint64 confluenceId)> remove;
        std::function<void()> clear;
    };

    ContactHistoryViewController();
    void setRecordSource(const RecordSource& source) { m_source = source; }
    // Lists the kept call records with BUDDY's user id or mobile number, newest first (those of the call manager
    // given here, else the registry's): a delete removes that call's record, the clear menu every one of the
    // person's; each answers once the records are saved.
    void setBuddy(const OLBuddyPtr& buddy);
    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setCallManager(OLCallManager* calls);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const QList<OLConfluencePtr>& callList() const { return m_callList; }

    void rightBarButtonAction();
    void backBtnClicked();
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    // Completions of the source's load, delete and clear.
    void asyncGetConfluenceListCallback(const OLAsyncResult& result);
    void asyncClearConfluenceCallback(const OLAsyncResult& result);
    void asyncDeleteConfluenceCallback(const OLAsyncResult& result);

    // The row's time text of T (milliseconds) as seen at NOW, in the device's time zone.
    static QString formatDate(qint64 ms, const QDateTime& now = QDateTime::currentDateTime());

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                     const NSIndexPath& indexPath) override;

private:
    void requestConfluenceList();
    void reloadCallList();
    void clearConfulence();
    void deleteConfulence(qint64 confluenceId);
    void showError(const OLError& error);

    OLCallManager* callManager() const;
    QStringList peersOfBuddy() const;

    RecordSource m_source;
    OLBuddyPtr m_buddy;
    QPointer<OLCallManager> m_calls;
    QList<OLConfluencePtr> m_callList;
    QList<OLConfluencePtr> m_loaded;
};
