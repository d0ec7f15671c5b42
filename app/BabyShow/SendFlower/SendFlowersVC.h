#pragma once
// The flowers the user sent in the hot-mom contest ("SendFlowersVC" of "HotMomShow", a page of the hot-mom tab):
// one row per record, fetched whole when the view loads and again on every pull, down or up. A failed fetch keeps
// the list and shows the error.
#include "BabyShow/SendFlower/SendFlowerCell.h"
#include "Common/BaseViewController.h"

#include <memory>

class OLAsyncResult;

class SendFlowersVC : public UITableViewController {
    Q_OBJECT
public:
    // The hot-mom contest's category.
    static constexpr int kHotMomCategory = 20;

    SendFlowersVC();
    ~SendFlowersVC() override;
    void viewDidLoad() override;

    const QList<OLFlowerPtr>& flowserList() const { return m_flowserList; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    void asyncRefreshData();
    // Shows LIST as if fetched (the screenshots' sample list).
    void showList(const QList<OLFlowerPtr>& list);

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

private:
    void fetched(const OLAsyncResult& result);
    QList<OLFlowerPtr> m_flowserList;
    std::unique_ptr<OLPullControls> m_pull;
};
