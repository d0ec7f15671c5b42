#pragma once
// Both group lists in one table (scene "MyGroup" of "GroupView"): the user's own groups in section 0, the
// recommended groups under the area header in section 1 (the section only while an area or a recommended group
// is known). With no own group a 258-point notice heads the table; with neither area nor recommended group a
// 158-point notice with the address button ends it. Pulling down refreshes the own groups, pulling up loads more
// recommended ones.
#include "Group/GroupLists.h"

class commentHeadView;

class MyGroupVController : public GroupListsBase {
    Q_OBJECT
public:
    MyGroupVController() = default;

    UIView* tableHeadV() const { return m_head; }
    UIView* tableFootV() const { return m_foot; }

    void viewDidLoad() override;
    void RefreshData() override;
    void asyncRequestDataRefresh() override { requestMyGroupList(); }
    void asyncRequestDataMore() override { requestMoreCommentGroupList(); }

    NSInteger numberOfSectionsInTableView(UITableView*) override { return hasArea() ? 2 : 1; }
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    UIView* tableViewViewForHeaderInSection(UITableView*, NSInteger section) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;

protected:
    OLGroupPtr groupAt(const NSIndexPath& indexPath, bool* recommended) const override;
    void myGroupsFailed() override;
    void recommendedRefreshed(bool succeeded) override;

private:
    UIView* m_head = nullptr;
    UIView* m_foot = nullptr;
    UIView* m_firstHead = nullptr;
    commentHeadView* m_commHead = nullptr;
};
