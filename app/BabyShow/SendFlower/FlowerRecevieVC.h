#pragma once
// The flowers one contest entry received ("FlowerRecevieVC" of "HotMomShow"), under the title "总共收到了%@朵鲜花"
// filled with their sum (a blank before the first answer and for none): one row per sender, fetched whole when
// the view loads and again on every pull. A failed fetch keeps the list and the title and shows the error.
#include "BabyShow/SendFlower/SendFlowerCell.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLShare.h"

class OLAsyncResult;

class FlowerRecevieVC : public BaseDragTableVC {
    Q_OBJECT
    Q_PROPERTY(OLSharePtr share READ share WRITE setShare)
public:
    FlowerRecevieVC();
    void viewDidLoad() override;

    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share) { m_share = share; }
    const QList<OLFlowerPtr>& flowers() const { return m_flowers; }
    UILabel* labelTile() const { return m_labelTile; }
    // The title for LIST.
    static QString titleText(const QList<OLFlowerPtr>& list);

    void asyncRequestDataRefresh() override;
    void asyncRequestDataMore() override { asyncRequestDataRefresh(); }
    // Shows LIST as if fetched (the screenshots' sample list).
    void showList(const QList<OLFlowerPtr>& list);
    void refreshData();

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void cbGetFlower(const OLAsyncResult& result);
    OLSharePtr m_share;
    QList<OLFlowerPtr> m_flowers;
    UILabel* m_labelTile = nullptr;
};
