#pragma once
// A group's members and applicants ("GroupUsers" of "GroupView", showGroupUserList; groupId names the group):
// the cached members at once, then the service's, without the refused and the removed. A row opens the member's
// page. The owner agrees to an application on its row and swipes a row away to refuse an applicant (status 2) or
// remove a member (3); the owner's own row cannot be swiped. A refused swipe brings the row back.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroup.h"

class OLAsyncResult;
class OLNotification;

class GroupUsersTController : public BaseTableViewController {
    Q_OBJECT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId)
public:
    GroupUsersTController();
    ~GroupUsersTController() override;

    QString groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    const OLGroupPtr& group() const { return m_group; }
    // A group to list before the view loads, in place of the manager's (the screenshots: nothing is fetched).
    void setGroup(const OLGroupPtr& group)
    {
        m_group = group;
        m_given = true;
    }
    const QList<OLBuddyPtr>& buddyList() const { return m_buddyList; }

    // Whether the row of MEMBER may be swiped away in GROUP seen by OWNID; the operation a swipe sends.
    static bool canSwipe(const OLGroup& group, const OLBuddy& member, const QString& ownId);
    static int swipeOperation(const OLBuddy& member);

    void viewDidLoad() override;
    void RefreshData();
    void cbGetGroupUsers(const OLAsyncResult& result);
    void OnGroupMemberChange(const OLNotification& n);
    void deleteBuddy(const OLBuddyPtr& member);
    void CBDeleteBuddy(const OLAsyncResult& result);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_buddyList.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override { return 0.001; }
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger) override { return 0.001; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;

private:
    QString m_groupId;
    OLGroupPtr m_group;
    bool m_given = false;
    QList<OLBuddyPtr> m_buddyList;
};
