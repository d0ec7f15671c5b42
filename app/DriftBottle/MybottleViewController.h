#pragma once
// "我的瓶子": the user's bottles (thrown and fished), the cached list at once and then the service's, one
// MybottleCell a row. A row opens the chat with the bottle's other user.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBottle.h"

class OLAsyncResult;

class MybottleViewController : public BaseTableViewController {
    Q_OBJECT
public:
    MybottleViewController();
    void viewDidLoad() override;

    const QList<OLBottlePtr>& tableList() const { return m_tableList; }
    void setTableList(const QList<OLBottlePtr>& list) { m_tableList = list; }
    void requestBottleList();
    void asyncGetBottleListCallback(const OLAsyncResult& result);

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 1; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_tableList.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    QList<OLBottlePtr> m_tableList;
};
