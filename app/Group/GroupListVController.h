#pragma once
// One group list ("GroupList" of "GroupView"), chosen by type: 1 the recommended groups under the area header
// (a 500-point notice with the address button while neither an area nor a recommended group is known), 2 the
// user's own groups (a notice with the create button filling the page while there is none). The group tab holds
// one of each. Pulling down refreshes the list shown; pulling up loads more recommended groups (type 1) or
// refreshes the own ones (type 2).
#include "Group/GroupLists.h"

class commentHeadView;

class GroupListVController : public GroupListsBase {
    Q_OBJECT
public:
    enum Type { kRecommended = 1, kMine = 2 };
    GroupListVController() = default;

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }

    UIView* tableHeadV() const { return m_head; }
    UIView* viewHeadMine() const { return m_headMine; }
    UIView* viewHeadComm() const { return m_headComm; }
    commentHeadView* addrview() const { return m_addr; }

    void viewDidLoad() override;
    void RefreshData() override;
    void asyncRequestDataRefresh() override;
    void asyncRequestDataMore() override;

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override { return 0.01; }
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger) override { return 0; }

protected:
    OLGroupPtr groupAt(const NSIndexPath& indexPath, bool* recommended) const override;
    void myGroupsFailed() override;
    void recommendedRefreshed(bool succeeded) override;

private:
    const QList<OLGroupPtr>& shown() const { return m_type == kRecommended ? m_commentGroups : m_myGroups; }
    int m_type = 0;
    UIView* m_head = nullptr;
    UIView* m_headMine = nullptr;
    UIView* m_headComm = nullptr;
    commentHeadView* m_addr = nullptr;
};
